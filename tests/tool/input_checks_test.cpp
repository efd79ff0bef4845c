// input_checks_test.cpp - the tool's own input, refused before anything is
// sent, with the line that says why.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "service/links.h"
#include "service/transfers.h"
#include "tool_support.h"
#include "transport/cacert.h"
#include "transport/host_name.h"

namespace {

using vorn_cli::Result;

// One input and the exact message expected for it; an empty error means the input must be
// accepted.
struct Check {
  std::string in;
  std::string error;  // empty: accepted
};

// Runs a check over every case. The code must be VORN_OK exactly when the expected error is empty,
// and VORN_E_INVALID otherwise, so each rejection pins both its code and its wording. Streaming
// the input identifies the failing case.
void expect_checks(Result (*check)(const std::string &), const std::vector<Check> &cases) {
  for (const Check &c : cases) {
    Result r = check(c.in);
    EXPECT_EQ(r.error, c.error) << c.in;
    EXPECT_EQ(r.code, c.error.empty() ? VORN_OK : VORN_E_INVALID) << c.in;
  }
}

TEST(InputChecks, Host) {
  // One message covers an empty port, 0, 65536 and a port with letters, so the range 1 to 65535
  // and digits-only are checked together.
  const std::string port = "the port must be a number from 1 to 65535";
  expect_checks(vorn_cli::check_host,
                {{"api.real-debrid.com", ""},
                 {"localhost:8443", ""},
                 {"127.0.0.1:1", ""},
                 {"[::1]:8443", ""},
                 {"[2001:db8::1]", ""},
                 {"https://api.example", "give the host alone, without a scheme such as https://"},
                 {"user@api.example", "give the host alone, without user information"},
                 {"api.example/rest", "give the host alone, without a path"},
                 {"api.example?x", "give the host alone, without a path"},
                 {"[::1", "an IPv6 address needs its closing ]"},
                 {"[nope]", "[nope] is not an IPv6 address"},
                 {"[::1]x", "only :port may follow an IPv6 address"},
                 {"[::1]:", port},
                 {"::1", "write an IPv6 address in brackets: [::1]:8443"},
                 {"api.example:", port},
                 {"api.example:0", port},
                 {"api.example:65536", port},
                 {"api.example:44a", port},
                 {"", "not a host name, an IPv4 address or a bracketed IPv6 address"},
                 {"-api.example", "not a host name, an IPv4 address or a bracketed IPv6 address"},
                 {"api..example", "not a host name, an IPv4 address or a bracketed IPv6 address"},
                 {"api_x.example", "not a host name, an IPv4 address or a bracketed IPv6 address"},
                 {"256.1.1.1", "not a host name, an IPv4 address or a bracketed IPv6 address"},
                 {std::string(64, 'a') + ".example", "not a host name, an IPv4 address or a bracketed IPv6 address"}});
}

// Two spellings of one origin are one host: the stored login's tokens go to
// it, and to no other.
TEST(InputChecks, HostKeyComparesOrigins) {
  // host_key folds case, drops the default port 443, and ignores leading zeros in a port. So 0443
  // equals 443, and [::1]:08443 equals [::1]:8443.
  const std::pair<const char *, const char *> same[] = {
      {"API.Example", "api.example"}, {"api.example:443", "api.example"}, {"api.example:0443", "api.example:443"},
      {"[::1]:08443", "[::1]:8443"}};
  for (const auto &c : same) EXPECT_EQ(vorn_cli::host_key(c.first), vorn_cli::host_key(c.second)) << c.first;
  // A non-default port stays part of the key.
  EXPECT_NE(vorn_cli::host_key("api.example:8443"), vorn_cli::host_key("api.example"));
  // A longer name that merely starts with the stored one is a different host.
  EXPECT_NE(vorn_cli::host_key("api.example"), vorn_cli::host_key("api.example.evil"));
}

// Accepts whole numbers from 1 to 999999999, with leading zeros allowed (007). Zero, negatives,
// fractions, 1000000000 and the empty string are refused. The message echoes the input as given,
// even when it is empty.
TEST(InputChecks, Count) {
  expect_checks(vorn_cli::check_count, {{"1", ""},
                                        {"007", ""},
                                        {"999999999", ""},
                                        {"0", "must be a whole number of 1 or more, not 0"},
                                        {"-1", "must be a whole number of 1 or more, not -1"},
                                        {"1.5", "must be a whole number of 1 or more, not 1.5"},
                                        {"1000000000", "must be a whole number of 1 or more, not 1000000000"},
                                        {"", "must be a whole number of 1 or more, not "}});
}

// Empty and / both give the empty folder. torrents and downloads match in any case, with or
// without a leading slash, and come back lower-cased. A name starting with t or T is kept exactly
// as given.
TEST(InputChecks, Folder) {
  const std::pair<const char *, const char *> named[] = {
      {"", ""}, {"/", ""}, {"Torrents", "torrents"}, {"/downloads", "downloads"}, {"tABC", "tABC"}, {"T1", "T1"}};
  for (const auto &c : named) {
    std::string folder = "unset";
    EXPECT_TRUE(vorn_cli::folder_argument(c.first, folder).ok()) << c.first;
    EXPECT_EQ(folder, c.second) << c.first;
  }
  // A bare t, an id without its t (which gets a suggested spelling), and a nested path (which gets
  // the list of folders) are refused.
  const Check refused[] = {
      {"t", "no such folder: t needs the transfer's id after it: t<id>"},
      {"N0003", "no such folder: N0003; a transfer is t<id>: tN0003"},
      {"/torrents/x",
       "no such folder: /torrents/x; the folders are torrents, downloads and t<id>, a transfer as vorn add prints it"},
  };
  for (const Check &c : refused) {
    std::string folder = "unset";
    Result r = vorn_cli::folder_argument(c.in, folder);
    EXPECT_EQ(r.code, VORN_E_INVALID) << c.in;
    EXPECT_EQ(r.error, c.error);
    // A refusal leaves the output string untouched.
    EXPECT_EQ(folder, "unset");
  }
}

TEST(InputChecks, Transfer) {
  std::string id;
  // The leading t is stripped and the rest is kept verbatim, space included.
  ASSERT_TRUE(vorn_cli::transfer_id_argument("tN 0001", id).ok());
  EXPECT_EQ(id, "N 0001");
  // Without the t, ABC gets a suggested tABC, while a-b only gets the general hint.
  EXPECT_EQ(vorn_cli::transfer_id_argument("ABC", id).error, "not a transfer: ABC; a transfer is t<id>: tABC");
  EXPECT_EQ(vorn_cli::transfer_id_argument("a-b", id).error,
            "not a transfer: a-b; a transfer is t<id>, as vorn add and vorn ls torrents print it");
}

// A magnet link is judged by the plug-in's own rule, once its names are in
// the lower case the plug-in reads; the tool only says what is wrong.
TEST(InputChecks, Magnet) {
  // Names are lower-cased while the hash and other values keep their case. For example, 32
  // upper-case B's stay upper-case, and xt may come after dn. A 40-character hash of g's has the
  // right length but is not hex, so it is refused with its length and text quoted.
  const vorn_cli::Plugin p = vorn_tool_test::linked_plugin();
  const std::string hex(40, 'a'), base32(32, 'B');
  const std::pair<std::string, std::string> accepted[] = {
      {"magnet:?xt=urn:btih:" + hex, "magnet:?xt=urn:btih:" + hex},
      {"MAGNET:?XT=URN:BTIH:" + base32 + "&dn=x", "magnet:?xt=urn:btih:" + base32 + "&dn=x"},
      {"Magnet:?dn=x&Xt=Urn:Btih:" + hex, "magnet:?dn=x&xt=urn:btih:" + hex}};
  for (const auto &c : accepted) {
    std::string link = c.first;
    EXPECT_TRUE(vorn_cli::check_magnet(p, link).ok()) << c.first;
    EXPECT_EQ(link, c.second);
  }
  const std::string bad = "LINK is not a valid magnet link: ";
  const Check refused[] = {
      {"magnet:xt=urn:btih:" + hex, bad + "it does not start with magnet:?"},
      {"magnet:?dn=x", bad + "it has no xt=urn:btih: (BitTorrent info-hash)"},
      {"magnet:?xt=urn:btih:abc&dn=x",
       bad + "its info-hash must be 40 hex or 32 base32 characters, not 3 characters \"abc\""},
      {"magnet:?xt=urn:btih:" + std::string(40, 'g'), bad + "its info-hash must be 40 hex or 32 base32 characters, "
                                                            "not 40 characters \"" + std::string(40, 'g') + "\""}};
  for (const Check &c : refused) {
    std::string link = c.in;
    Result r = vorn_cli::check_magnet(p, link);
    EXPECT_EQ(r.code, VORN_E_INVALID);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(link, c.in);  // left as it was
  }
}

TEST(InputChecks, LinksAndEntries) {
  using vorn_cli::LinkKind;
  // Any scheme makes a URL, even https:x without slashes; a magnet is recognized in any case;
  // everything else is a file.
  EXPECT_EQ(vorn_cli::link_kind("MAGNET:?x"), LinkKind::kMagnet);
  EXPECT_EQ(vorn_cli::link_kind("ftp://x"), LinkKind::kUrl);
  EXPECT_EQ(vorn_cli::link_kind("https:x"), LinkKind::kUrl);
  EXPECT_EQ(vorn_cli::link_kind("./Some.torrent"), LinkKind::kFile);
  // Only http and https pass check_url, and a URL must name a host.
  expect_checks(vorn_cli::check_url,
                {{"https://h.example/f?x=1", ""},
                 {"http://h.example", ""},
                 {"ftp://h.example/f",
                  "LINK's scheme is ftp: only magnet links, http(s) URLs and local torrent files can be added"},
                 {"https:///f", "LINK is not a valid http(s) URL: it has no host"}});
  std::string entry;
  // Text that is JSON, even after a leading space, is passed through unchanged.
  ASSERT_TRUE(vorn_cli::entry_argument(R"( {"link":"x"})", entry).ok());
  EXPECT_EQ(entry, R"( {"link":"x"})");  // the plug-in judges an entry
  ASSERT_TRUE(vorn_cli::entry_argument("https://h.example/\"f\"", entry).ok());
  // A link is wrapped as {"link":...} with its quote characters escaped as \".
  EXPECT_EQ(entry, R"({"link":"https://h.example/\"f\""})");
  EXPECT_EQ(vorn_cli::entry_argument("h.example/f", entry).error,
            "ENTRY is neither a JSON entry (as vorn ls --json prints it) nor a link");
}

TEST(InputChecks, CaCertificate) {
  vorn_tool_test::TempDir dir;
  vorn_tool_test::write_file(dir / "plain.txt", "not a certificate\n");
  // A directory, a missing file (with the system's own text), and a file lacking the PEM marker
  // are each refused with their own line.
  expect_checks(vorn_cli::check_cacert,
                {{dir.path(), "cannot read " + dir.path() + ": it is a directory"},
                 {dir / "none.pem", "cannot read " + (dir / "none.pem") + ": No such file or directory"},
                 {dir / "plain.txt", dir / "plain.txt" + " holds no PEM certificate (-----BEGIN CERTIFICATE-----)"}});
}

}  // namespace
