// Unrestricted link, account, token and host entry documents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "vorn_internal.h"

namespace {

// Copies a returned string and frees it with free, turning null into "(null)" so missing outputs
// compare as text.
std::string take(char *s) {
  std::string out = s ? s : "(null)";
  free(s);
  return out;
}

// A poisoned pointer shows that an output is reset on entry.
char *poison() { return reinterpret_cast<char *>(0x1); }

TEST(Unrestrict, Table) {
  struct {
    const char *body;
    int32_t rc;
    const char *err, *link, *name;
    int64_t size;
  } cases[] = {
      {R"({"download":"https://d/1","filename":"a.mkv","filesize":99})", VORN_OK, "", "https://d/1", "a.mkv", 99},
      {R"({"download":"https://d/1"})", VORN_OK, "", "https://d/1", "(null)", -1},
      {R"({"download":"d","filename":"","filesize":-7})", VORN_OK, "", "d", "", -7},
      {R"({"download":"d","filesize":1.5})", VORN_OK, "", "d", "(null)", -1},
      {R"({"download":"d","filesize":"15"})", VORN_OK, "", "d", "(null)", -1},
      {R"({"download":"d","filesize":9223372036854775808})", VORN_OK, "", "d", "(null)", INT64_MIN},
      {R"({"download":1,"download":"https://d/1"})", VORN_E_NOT_FOUND, "unrestrict/link returned no download",
       "(null)", "(null)", -1},
      {R"({"download":"","filename":"a.mkv","filesize":5})", VORN_E_NOT_FOUND,
       "unrestrict/link returned no download", "(null)", "(null)", 5},
      {R"({"download":"\u0000x"})", VORN_E_NOT_FOUND, "unrestrict/link returned no download", "(null)", "(null)",
       -1},
      {"", VORN_E_FAILED, "unrestrict/link returned an empty body", "(null)", "(null)", -1},
      {"   ", VORN_E_FAILED, "unrestrict/link is not a JSON object", "(null)", "(null)", -1},
      {R"(["download"])", VORN_E_FAILED, "unrestrict/link is not a JSON object", "(null)", "(null)", -1},
  };
  for (const auto &c : cases) {
    // Both outputs start poisoned. take would free 0x1 unless every path, failures included,
    // leaves each one null or a real string.
    char *link = poison(), *name = poison();
    int64_t size = 0;
    char err[VORN_ERR_SIZE] = "";
    EXPECT_EQ(vorn_parse_unrestrict(c.body, strlen(c.body), &link, &name, &size, err, sizeof err), c.rc) << c.body;
    EXPECT_STREQ(err, c.err) << c.body;
    EXPECT_EQ(take(link), c.link) << c.body;
    EXPECT_EQ(take(name), c.name) << c.body;
    EXPECT_EQ(size, c.size) << c.body;
  }
}

// username must be a string, and a non-string first duplicate fails even when a later one is a
// string. premium keeps integers, maps true to 1 and false to 0, and gives -1 for fractions and
// strings. On failure, the string outputs come back null even when present (expiration "x"), but
// premium keeps what was read (12).
TEST(User, Table) {
  struct {
    const char *body;
    int32_t rc;
    const char *err, *username, *email, *expiration;
    int64_t premium;
  } cases[] = {
      {R"({"username":"u","email":"e@x","premium":30,"expiration":"2030-01-01T00:00:00.000Z"})", VORN_OK, "", "u",
       "e@x", "2030-01-01T00:00:00.000Z", 30},
      {R"({"email":"e@x","premium":true})", VORN_OK, "", "(null)", "e@x", "(null)", 1},
      {R"({"username":"","premium":false})", VORN_OK, "", "", "(null)", "(null)", 0},
      {R"({"username":"u","premium":3.0})", VORN_OK, "", "u", "(null)", "(null)", -1},
      {R"({"username":"u","premium":"30"})", VORN_OK, "", "u", "(null)", "(null)", -1},
      {R"({"username":"u","premium":30,"premium":true})", VORN_OK, "", "u", "(null)", "(null)", 30},
      {R"({"username":1,"username":"late","expiration":5})", VORN_E_FAILED, "user carries no username", "(null)",
       "(null)", "(null)", -1},
      {R"({"expiration":"x","premium":12})", VORN_E_FAILED, "user carries no username", "(null)", "(null)",
       "(null)", 12},
      {"{}", VORN_E_FAILED, "user carries no username", "(null)", "(null)", "(null)", -1},
      {"", VORN_E_FAILED, "user returned an empty body", "(null)", "(null)", "(null)", -1},
      {"[1]", VORN_E_FAILED, "user is not a JSON object", "(null)", "(null)", "(null)", -1},
  };
  for (const auto &c : cases) {
    char *username = poison(), *email = poison(), *expiration = poison();
    int64_t premium = 0;
    char err[VORN_ERR_SIZE] = "";
    EXPECT_EQ(vorn_parse_user(c.body, strlen(c.body), &username, &email, &premium, &expiration, err, sizeof err),
              c.rc)
        << c.body;
    EXPECT_STREQ(err, c.err) << c.body;
    EXPECT_EQ(take(username), c.username) << c.body;
    EXPECT_EQ(take(email), c.email) << c.body;
    EXPECT_EQ(take(expiration), c.expiration) << c.body;
    EXPECT_EQ(premium, c.premium) << c.body;
  }
}

// access_token must be a string and may be empty. An embedded NUL cuts it to "a". A null
// access_token yields VORN_E_AUTH rather than VORN_E_FAILED, and refresh_token is optional.
TEST(Token, Table) {
  struct {
    const char *body;
    int32_t rc;
    const char *err, *access, *refresh;
  } cases[] = {
      {R"({"access_token":"A","refresh_token":"R","expires_in":3600})", VORN_OK, "", "A", "R"},
      {R"({"access_token":""})", VORN_OK, "", "", "(null)"},
      {R"({"access_token":"a\u0000b"})", VORN_OK, "", "a", "(null)"},
      {R"({"refresh_token":"R","access_token":null})", VORN_E_AUTH, "oauth token returned no access_token",
       "(null)", "(null)"},
      {"", VORN_E_FAILED, "oauth token returned an empty body", "(null)", "(null)"},
      {"   ", VORN_E_FAILED, "oauth token is not a JSON object", "(null)", "(null)"},
  };
  for (const auto &c : cases) {
    char *access = poison(), *refresh = poison();
    char err[VORN_ERR_SIZE] = "";
    EXPECT_EQ(vorn_parse_token(c.body, strlen(c.body), &access, &refresh, err, sizeof err), c.rc) << c.body;
    EXPECT_STREQ(err, c.err) << c.body;
    EXPECT_EQ(take(access), c.access) << c.body;
    EXPECT_EQ(take(refresh), c.refresh) << c.body;
  }
}

// locator is taken when it is a non-empty string, otherwise link or path is used. An empty or null
// first member counts as none, even with a later string duplicate. A non-object or bad JSON is
// VORN_E_INVALID, while an empty entry is VORN_E_NOT_FOUND.
TEST(Entry, Table) {
  struct {
    const char *entry;
    int32_t rc;
    const char *err, *link;
  } cases[] = {
      {R"({"locator":"https://d/1","link":"l","path":"p"})", VORN_OK, "", "https://d/1"},
      {R"({"locator":"","link":"https://l"})", VORN_OK, "", "https://l"},
      {R"({"locator":5,"path":"/a.mkv"})", VORN_OK, "", "/a.mkv"},
      {R"({"label":"t","path":"t42","locator":"t42"})", VORN_OK, "", "t42"},
      {R"({"link":""})", VORN_E_NOT_FOUND, "entry carries no link", "(null)"},
      {R"({"locator":null,"locator":"late"})", VORN_E_NOT_FOUND, "entry carries no link", "(null)"},
      {"[]", VORN_E_INVALID, "entry is not a JSON object", "(null)"},
      {"{bad", VORN_E_INVALID, "entry is not a JSON object", "(null)"},
      {"", VORN_E_NOT_FOUND, "entry is empty", "(null)"},
  };
  for (const auto &c : cases) {
    char *link = poison();
    char err[VORN_ERR_SIZE] = "";
    EXPECT_EQ(vorn_entry_link(c.entry, &link, err, sizeof err), c.rc) << c.entry;
    EXPECT_STREQ(err, c.err) << c.entry;
    EXPECT_EQ(take(link), c.link) << c.entry;
  }
  char *link = poison();
  char err[64] = "";
  // A null entry is treated like an empty one and still resets link to null.
  EXPECT_EQ(vorn_entry_link(nullptr, &link, err, sizeof err), VORN_E_NOT_FOUND);
  EXPECT_STREQ(err, "entry is empty");
  EXPECT_EQ(link, nullptr);
}

// A missing body reads as an empty one, whatever length comes with it.
TEST(SmallDocs, MissingBodyIsAnEmptyBody) {
  // The length 9 is ignored because the pointer is null. a, b and c are reused across three
  // parsers, and each parser nulls the outputs it is given.
  char *a = poison(), *b = poison(), *c = poison();
  int64_t n = 0;
  char err[64] = "";
  EXPECT_EQ(vorn_parse_unrestrict(nullptr, 9, &a, &b, &n, err, sizeof err), VORN_E_FAILED);
  EXPECT_STREQ(err, "unrestrict/link returned an empty body");
  EXPECT_EQ(vorn_parse_user(nullptr, 9, &a, &b, &n, &c, err, sizeof err), VORN_E_FAILED);
  EXPECT_STREQ(err, "user returned an empty body");
  EXPECT_EQ(vorn_parse_token(nullptr, 9, &a, &b, err, sizeof err), VORN_E_FAILED);
  EXPECT_STREQ(err, "oauth token returned an empty body");
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c, nullptr);
}

TEST(SmallDocs, ErrorTextIsCutToTheArea) {
  char *link = nullptr, *name = nullptr;
  int64_t size = 0;
  char err[8];
  // "{}" has no download, so the result is VORN_E_NOT_FOUND. The 8-byte area holds the first 7
  // characters of the message plus the terminator.
  EXPECT_EQ(vorn_parse_unrestrict("{}", 2, &link, &name, &size, err, sizeof err), VORN_E_NOT_FOUND);
  EXPECT_STREQ(err, "unrestr");
}

}  // namespace
