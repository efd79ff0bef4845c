// settings_test.cpp - where the account comes from, the settings the plug-in
// gets, and the host and credential the tool reads from them.
#include "account/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "account/key_sources.h"
#include "account/stored_login.h"
#include "tool_support.h"

namespace {

using vorn_cli::AccountOptions;
using vorn_cli::Result;
using vorn_cli::Settings;
using vorn_tool_test::ScopedEnv;
using vorn_tool_test::TempDir;
using vorn_tool_test::write_file;

class AccountSettings : public testing::Test {
 protected:
  // No key from the environment, and no stored login unless a test stores one.
  TempDir home;
  ScopedEnv xdg{"XDG_CONFIG_HOME", home / "config"};
  ScopedEnv no_key{"VORN_API_KEY", std::nullopt};

  Result build(const AccountOptions &o, Settings &s) {
    vorn_cli::StoredLogin login;
    return vorn_cli::build_settings(o, login, s);
  }
  Settings built(const AccountOptions &o) {
    Settings s;
    Result r = build(o, s);
    EXPECT_TRUE(r.ok()) << r.error;
    return s;
  }
};

TEST_F(AccountSettings, KeyFiles) {
  const std::string one_line = "must hold the API key alone, as one line of printable ASCII";
  const struct {
    std::string text;
    std::string key;
    std::string error;  // after "the key file <path> "
  } cases[] = {
      {"  KEY123 \n", "KEY123", ""},
      {"\n\t\n", "", "is empty: it holds no API key"},
      {"{\"APIKey\":\"k\"}", "", "holds JSON, not an API key: a settings file goes to --settings"},
      {"a\nb\n", "", "holds more than one line: it must hold the API key alone"},
      {"a b", "", one_line},
      {"a\x01" "b", "", one_line},
      {"cl\xc3\xa9", "", one_line},
      {std::string(4097, 'k'), "", "is larger than 4 KiB: it holds no API key"},
  };
  const std::string path = home / "key";
  for (const auto &c : cases) {
    write_file(path, c.text);
    std::string key = "unset";
    Result r = vorn_cli::read_api_key_file(path, key);
    EXPECT_EQ(r.error, c.error.empty() ? "" : "the key file " + path + " " + c.error) << c.text;
    EXPECT_EQ(key, c.key);
  }
  std::string key;
  EXPECT_EQ(vorn_cli::read_api_key_file(home.path(), key).error,
            "cannot read the key file " + home.path() + ": it is a directory");
  EXPECT_EQ(vorn_cli::read_api_key_file(home / "none", key).error,
            "cannot read the key file " + (home / "none") + ": No such file or directory");
}

// The first source that gives a key wins: a key file, then --api-key, then
// VORN_API_KEY; --host goes with it. Written once, as data.
TEST_F(AccountSettings, KeyFromTheCommandLineOrTheEnvironment) {
  write_file(home / "key", "FILEKEY\n");
  AccountOptions o;
  o.api_key = "ARGKEY";
  o.key_given = true;
  o.api_key_file = home / "key";
  Settings s = built(o);
  EXPECT_EQ(s.json, R"({"APIKey":"FILEKEY"})");
  EXPECT_EQ(s.token, "FILEKEY");
  EXPECT_EQ(s.host, "");  // the plug-in's own

  o.api_key_file.clear();
  o.api_key = "ARG\"KEY ";
  o.host = "api.example:8443";
  o.host_given = true;
  s = built(o);
  EXPECT_EQ(s.json, R"({"Host":"api.example:8443","APIKey":"ARG\"KEY "})");
  EXPECT_EQ(s.token, "ARG\"KEY");  // trimmed, as the plug-in reads it
  EXPECT_EQ(s.host, "api.example:8443");

  ScopedEnv env("VORN_API_KEY", std::string("ENVKEY"));
  EXPECT_EQ(built(o).token, "ARG\"KEY");
  o.key_given = false;
  EXPECT_EQ(built(o).json, R"({"Host":"api.example:8443","APIKey":"ENVKEY"})");
}

// A settings file goes to the plug-in as written, with the command line's
// key and host put first (the plug-in takes the first member of a name).
// The host and the credential come from what the plug-in will read.
TEST_F(AccountSettings, SettingsFile) {
  const std::string oauth = R"("ClientId":"C","ClientSecret":"S","RefreshToken":"R","access_token":" )" +
                            std::string(300, 't') + "\"";
  const struct {
    std::string file;
    std::optional<std::string> key, host;
    std::string json, token, api_host;
  } cases[] = {
      {R"({"APIKey":7,"REALDEBRIDHost":" h.example "})", {}, {}, R"({"APIKey":7,"REALDEBRIDHost":" h.example "})",
       "7", "h.example"},
      {R"({"Host":"a.example","REALDEBRIDHost":"b.example","APIKey":"K"})", {}, {},
       R"({"Host":"a.example","REALDEBRIDHost":"b.example","APIKey":"K"})", "K", "a.example"},
      {"{" + oauth + "}", {}, {}, "{" + oauth + "}", std::string(254, 't'), ""},
      {R"({"ClientId":"C","ClientSecret":"S","access_token":"T"})", {}, {},
       R"({"ClientId":"C","ClientSecret":"S","access_token":"T"})", "", ""},
      {R"( { } )", std::string("K"), std::string("h.example"), R"( {"Host":"h.example","APIKey":"K" } )", "K",
       "h.example"},
      {R"({"APIKey":"FILE","Host":"f.example"})", std::string("K"), {},
       R"({"APIKey":"K","APIKey":"FILE","Host":"f.example"})", "K", "f.example"},
      {"[1]", std::string("K"), std::string("h.example"), "[1]", "", ""},
  };
  const std::string path = home / "settings.json";
  for (const auto &c : cases) {
    write_file(path, c.file);
    AccountOptions o;
    o.settings_file = path;
    if (c.key) o.api_key = *c.key, o.key_given = true;
    if (c.host) o.host = *c.host, o.host_given = true;
    Settings s = built(o);
    EXPECT_EQ(s.json, c.json) << c.file;
    EXPECT_EQ(s.token, c.token) << c.file;
    EXPECT_EQ(s.host, c.api_host) << c.file;
  }
  // A file over 1 MiB keeps one byte more, so that the plug-in refuses it as too large.
  write_file(path, std::string(2 * 1024 * 1024, ' '));
  AccountOptions o;
  o.settings_file = path;
  EXPECT_EQ(built(o).json.size(), 1024u * 1024u + 1u);
  Settings s;
  o.settings_file = home.path();
  EXPECT_EQ(build(o, s).error, "cannot read the settings file " + home.path() + ": it is a directory");
}

TEST_F(AccountSettings, TheStoredLoginOrNoKeyAtAll) {
  Settings s;
  Result none = build(AccountOptions(), s);
  EXPECT_EQ(none.code, VORN_E_INVALID);
  EXPECT_EQ(none.error, vorn_cli::kNoKeyMessage);

  vorn_cli::Credentials c;
  c.client_id = "C";
  c.client_secret = "S";
  c.access_token = "A";
  c.refresh_token = "R";
  c.expires_at = 1;
  c.host = "api.example";
  vorn_cli::PendingCredentials pending;
  ASSERT_TRUE(pending.reserve(home / "config/vorn").ok());
  ASSERT_TRUE(pending.commit(c).ok());
  s = built(AccountOptions());
  EXPECT_EQ(s.json,
            R"({"ClientId":"C","ClientSecret":"S","refresh_token":"R","access_token":"A","Host":"api.example"})");
  EXPECT_EQ(s.token, "A");
  EXPECT_EQ(s.host, "api.example");
}

}  // namespace
