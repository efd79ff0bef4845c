// credentials_test.cpp - the stored login on disk: private from the start,
// replaced whole or not at all, refused when it is not the user's alone or
// not a login, and bound to the host it was made for.
#include "account/credentials.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "account/settings.h"
#include "account/stored_login.h"
#include "tool_support.h"

namespace {

using vorn_cli::Credentials;
using vorn_cli::Result;
using vorn_tool_test::mode_of;
using vorn_tool_test::read_file;
using vorn_tool_test::TempDir;
using vorn_tool_test::write_file;

// Builds a complete login whose expiry is one hour past the current time, so it counts as not yet
// ending under the refresh margin. The host is the only field callers vary, which lets tests tell
// stored logins apart by their host alone.
Credentials login_for(const std::string &host) {
  Credentials c;
  c.client_id = "CID";
  c.client_secret = "CSECRET";
  c.access_token = "AT";
  c.refresh_token = "RT";
  c.expires_at = static_cast<long long>(std::time(nullptr)) + 3600;
  c.host = host;
  return c;
}

// Stores in a fixed order: reserve room in the folder, then take the folder's lock, and commit
// only while the lock is held. A failed reserve, or a lock whose state is not ok, is returned as
// the result and nothing is committed.
Result store(const std::string &dir, const Credentials &c) {
  vorn_cli::PendingCredentials pending;
  Result r = pending.reserve(dir);
  if (!r.ok()) return r;
  vorn_cli::CredentialsLock lock(dir);
  return lock.state().ok() ? pending.commit(c) : lock.state();
}

// Lists the bare file names of one folder, without descending into subfolders, so tests can assert
// that no temporary or stray file remains. Using a set makes the comparison independent of the
// order the iterator yields names in.
std::set<std::string> names_in(const std::string &dir) {
  std::set<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Each test gets a fresh TempDir. The login folder sits two levels below it, so tests can also
// check the mode given to the config folder in between.
class CredentialStore : public testing::Test {
 protected:
  TempDir home;
  // home is declared before dir and file, so both paths are built from an already constructed
  // TempDir; moving these members would break that order.
  const std::string dir = home / "config/vorn";
  const std::string file = dir + "/credentials.json";
};

TEST_F(CredentialStore, StoresPrivatelyAndReadsBack) {
  ASSERT_TRUE(store(dir, login_for("api.example:8443")).ok());
  EXPECT_EQ(mode_of(home / "config"), 0700u);
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
  // Exactly two names: the lock file stays after a store, and nothing else is left beside the
  // login.
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"credentials.json", "credentials.lock"}));
  Credentials back;
  ASSERT_TRUE(vorn_cli::load_credentials(dir, back).ok());
  Credentials want = login_for("api.example:8443");
  EXPECT_EQ(back.client_id, want.client_id);
  EXPECT_EQ(back.client_secret, want.client_secret);
  EXPECT_EQ(back.access_token, want.access_token);
  EXPECT_EQ(back.refresh_token, want.refresh_token);
  EXPECT_EQ(back.expires_at, want.expires_at);
  EXPECT_EQ(back.host, want.host);
}

// The new file is written beside the old one and renamed over it: until the
// commit, and without one, the old file is there byte for byte, and no
// temporary file stays behind.
TEST_F(CredentialStore, ReplacesTheFileWholeOrNotAtAll) {
  ASSERT_TRUE(store(dir, login_for("old.example")).ok());
  const std::string before = read_file(file);
  {
    // A write that reserves but is destroyed without a commit. The old file must be unchanged both
    // while the reservation exists and after it is dropped.
    vorn_cli::PendingCredentials pending;
    ASSERT_TRUE(pending.reserve(dir).ok());
    EXPECT_EQ(names_in(dir).size(), 3u);  // the room for the next file is held already
    EXPECT_EQ(read_file(file), before);
  }
  // Once the uncommitted PendingCredentials leaves scope, its reserved entry is gone and the
  // original bytes remain.
  EXPECT_EQ(read_file(file), before);
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"credentials.json", "credentials.lock"}));
  // A second store replaces the first: the reloaded host is the new one, and the file is still
  // mode 0600.
  ASSERT_TRUE(store(dir, login_for("new.example")).ok());
  Credentials back;
  ASSERT_TRUE(vorn_cli::load_credentials(dir, back).ok());
  EXPECT_EQ(back.host, "new.example");
  EXPECT_EQ(mode_of(file), 0600u);
}

// An existing folder at 0755 is narrowed to 0700 by make_private_dir rather than refused or left
// open.
TEST_F(CredentialStore, NarrowsAFolderOpenToOthers) {
  std::filesystem::create_directories(dir);
  chmod(dir.c_str(), 0755);
  ASSERT_TRUE(vorn_cli::make_private_dir(dir).ok());
  EXPECT_EQ(mode_of(dir), 0700u);
}

// Each case overwrites the same file with its text and mode, then expects VORN_E_INVALID with the
// exact message. Modes 0644 and 0640 are refused even when the text is a good login. A missing
// member, or an expires_at given as a string, reads as damaged. A host written with a scheme, and
// an access token of 256 bytes, each get their own message.
TEST_F(CredentialStore, RefusesFilesThatAreNotAPrivateLogin) {
  const std::string good = R"({"client_id":"C","client_secret":"S","access_token":"A","refresh_token":"R",)"
                           R"("expires_at":1,"host":"api.example"})";
  const std::string damaged = "the login stored in " + file + " is damaged; run vorn login";
  struct Case {
    std::string text;
    mode_t mode;
    std::string error;
  };
  const Case cases[] = {
      {good, 0644,
       "the stored login " + file + " has mode 0644, open to others; it was not used: make it private (chmod 600 " +
           file + ") or run vorn login"},
      {good, 0640, "the stored login " + file + " has mode 0640, open to others; it was not used: make it private "
                                                "(chmod 600 " + file + ") or run vorn login"},
      {"not json", 0600, damaged},
      {R"({"client_id":"C","access_token":"A","refresh_token":"R","expires_at":1,"host":"h"})", 0600, damaged},
      {R"({"client_id":"C","client_secret":"S","refresh_token":"R","expires_at":"1","host":"h"})", 0600, damaged},
      {R"({"client_id":"C","client_secret":"S","refresh_token":"R","expires_at":1,"host":"https://h"})", 0600,
       "the login stored in " + file + " names no valid host; run vorn login"},
      {R"({"client_id":"C","client_secret":"S","refresh_token":"R","expires_at":1,"host":"h","access_token":")" +
           std::string(256, 'a') + "\"}",
       0600, "the login stored in " + file + " holds an access token longer than 255 bytes; run vorn login"},
  };
  std::filesystem::create_directories(dir);
  for (const Case &c : cases) {
    write_file(file, c.text, c.mode);
    // out is filled with a login for kept.example beforehand, so the check below proves that a
    // refusal empties out rather than leaving the earlier value.
    Credentials out = login_for("kept.example");
    Result r = vorn_cli::load_credentials(dir, out);
    EXPECT_EQ(r.code, VORN_E_INVALID) << c.text;
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(out.host.empty()) << "a refused file gives no login";
  }
}

// A symlink at the login's path fails with the system's ELOOP text and is not read through. A
// directory there is refused by its type. With nothing there, the result is VORN_E_NOT_FOUND with
// an empty error, distinct from every refusal.
TEST_F(CredentialStore, NeverFollowsALinkOrReadsADirectory) {
  std::filesystem::create_directories(dir);
  write_file(home / "elsewhere.json", "{}");
  std::filesystem::create_symlink(home / "elsewhere.json", file);
  Credentials out;
  EXPECT_EQ(vorn_cli::load_credentials(dir, out).error,
            "cannot read " + file + ": Too many levels of symbolic links");
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(vorn_cli::load_credentials(dir, out).error,
            "the stored login " + file + " is not a regular file; it was not used");
  std::filesystem::remove(file);
  Result none = vorn_cli::load_credentials(dir, out);
  EXPECT_EQ(none.code, VORN_E_NOT_FOUND);
  EXPECT_EQ(none.error, "");
}

// ends_within is true when the expiry falls within the margin or has passed, and also whenever the
// access token is empty. For example, now + 60 ends and now + 3600 does not. LLONG_MAX must read
// as not ending, so adding the margin to it must not wrap.
TEST_F(CredentialStore, ExpiryDecidesARefresh) {
  const long long now = static_cast<long long>(std::time(nullptr));
  Credentials c = login_for("h");
  const struct {
    long long expires_at;
    const char *access_token;
    bool ends;
  } cases[] = {{now + 3600, "AT", false}, {now + 60, "AT", true}, {now - 1, "AT", true}, {LLONG_MAX, "AT", false},
               {now + 3600, "", true}};
  for (const auto &k : cases) {
    c.expires_at = k.expires_at;
    c.access_token = k.access_token;
    EXPECT_EQ(vorn_cli::ends_within(c, vorn_cli::kRefreshMarginS), k.ends) << k.expires_at << k.access_token;
  }
  // An expiry beyond the 64-bit range is read as one that never comes.
  std::filesystem::create_directories(dir);
  // This value exceeds LLONG_MAX; load accepts the file and stores LLONG_MAX instead of failing.
  write_file(file, R"({"client_id":"C","client_secret":"S","refresh_token":"R","access_token":"A",)"
                   R"("expires_at":18446744073709551615,"host":"h"})");
  Credentials back;
  ASSERT_TRUE(vorn_cli::load_credentials(dir, back).ok());
  EXPECT_EQ(back.expires_at, LLONG_MAX);
}

// An absolute XDG_CONFIG_HOME is used with vorn appended. A relative one is passed over for
// HOME/.config/vorn. The inner ScopedEnv is restored at the end of its block, before the second
// part sets its own.
TEST_F(CredentialStore, LivesInTheUsersConfigFolder) {
  {
    vorn_tool_test::ScopedEnv xdg("XDG_CONFIG_HOME", home / "xdg");
    EXPECT_EQ(vorn_cli::credentials_dir(), home / "xdg/vorn");
  }
  vorn_tool_test::ScopedEnv relative("XDG_CONFIG_HOME", std::string("relative/xdg"));
  vorn_tool_test::ScopedEnv user_home("HOME", home.path());
  EXPECT_EQ(vorn_cli::credentials_dir(), home / ".config/vorn");
}

// The stored login's tokens go to the host it was made for and no other: a
// run for another host is refused before anything is sent, one for the same
// origin spelled otherwise gets the login's own host.
TEST_F(CredentialStore, TheLoginIsBoundToItsHost) {
  vorn_tool_test::ScopedEnv xdg("XDG_CONFIG_HOME", home / "config");
  // With VORN_API_KEY unset, the environment cannot supply the token checked below.
  vorn_tool_test::ScopedEnv no_key("VORN_API_KEY", std::nullopt);
  ASSERT_TRUE(store(dir, login_for("api.example")).ok());
  vorn_cli::AccountOptions o;
  o.host_given = true;
  // Mixed case plus the port 443 names the same origin as api.example, so settings get the stored
  // login's own spelling of the host and its token.
  o.host = "API.Example:443";
  vorn_cli::StoredLogin login;
  vorn_cli::Settings s;
  ASSERT_TRUE(vorn_cli::build_settings(o, login, s).ok());
  EXPECT_EQ(s.host, "api.example");
  EXPECT_EQ(s.token, "AT");
  o.host = "other.example";
  // A fresh StoredLogin, so nothing loaded for the first host carries into the second call.
  vorn_cli::StoredLogin other;
  Result r = vorn_cli::build_settings(o, other, s);
  EXPECT_EQ(r.code, VORN_E_INVALID);
  EXPECT_EQ(r.error, "there is no login for other.example (the stored login is for api.example): "
                     "vorn login --host other.example makes one");
}

}  // namespace
