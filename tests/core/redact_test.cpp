// URL redaction (through the exported vorn_redact) and token masking.
#include <gtest/gtest.h>

#include <string>

#include "vorn.h"
#include "vorn_internal.h"

namespace {

struct Case {
  const char *in;
  const char *out;
};

const Case kCases[] = {
    {"https://joe:pa55@host/path?a=1&token=s3cret&b=2#frag", "https://host/path?a=1&token=***&b=2#frag"},
    {"https://host/rest/1.0/user?auth_token=ABC123", "https://host/rest/1.0/user?auth_token=***"},
    {"HTTPS://joe:pa55@HOST/?TOKEN=s3cret", "HTTPS://HOST/?token=***"},
    {"https://host/x?APIKEY=s3cret#top", "https://host/x?apikey=***#top"},
    {"host/x?token=s3cret?more&c=d", "host/x?token=***&c=d"},
    {"https://host/p&token=s3cret/b?c=1", "https://host/p&token=***"},
    {"https://host/p#f&token=s3cret", "https://host/p#f&token=***"},
    {"https://joe@more@host/p", "https://host/p"},
    {"https://host/a@b?x=1", "https://host/a@b?x=1"},
    {"my_app://joe@host/?token=s3cret", "my_app://joe@host/?token=***"},
    {"1http://joe@host/?token=s3cret", "1http://joe@host/?token=***"},
    {"token=s3cret", "token=s3cret"},
    {"https://host/a?access_token=s3cret", "https://host/a?access_token=s3cret"},
    // Edge cases around the authority.
    {"https://joe@host", "https://host"},
    {"https://joe@", "https://"},
    {"https://", "https://"},
    {"https://host?x=a@b", "https://host?x=a@b"},
    {"https://host#a@b", "https://host#a@b"},
    {"https://a@b@c:1/p", "https://c:1/p"},
    {"://joe@host/?token=s", "://joe@host/?token=***"},
    {"a+b-c.d://joe@host", "a+b-c.d://host"},
    {"x y://joe@host", "x y://joe@host"},
    {"https:/joe@host", "https:/joe@host"},
    {"", ""},
    // Edge cases of the parameter walk.
    {"https://host/a?x=1&&token=s3cret", "https://host/a?x=1&&token=***"},
    {"https://host/a?apikey=", "https://host/a?apikey=***"},
    {"https://host/a?apikey=&b=1", "https://host/a?apikey=***&b=1"},
    {"https://host/a?Auth_Token=s&ApiKey=t&ToKeN=u", "https://host/a?auth_token=***&apikey=***&token=***"},
    {"https://host/a?tokens=s", "https://host/a?tokens=s"},
    {"https://host/a?token", "https://host/a?token"},
    {"https://host/a?auth_token", "https://host/a?auth_token"},
    {"https://host/a?", "https://host/a?"},
    {"https://host/a?token=s#f?token=t", "https://host/a?token=***#f?token=***"},
    {"?token=s", "?token=***"},
    {"https://h\xc3\xa9/?token=\xc3\xa9", "https://h\xc3\xa9/?token=***"},
};

TEST(Redact, TableOfUrls) {
  for (const Case &c : kCases) EXPECT_STREQ(c.out, vorn_redact(c.in)) << c.in;
}

TEST(Redact, NullAndSmallAreas) {
  const char *r = vorn_redact(nullptr);
  ASSERT_NE(nullptr, r);
  EXPECT_STREQ("", r);

  char out[16] = "untouched";
  vorn_redact_into("https://host/", out, 0);
  EXPECT_STREQ("untouched", out);
  vorn_redact_into(nullptr, out, sizeof out);
  EXPECT_STREQ("", out);
  vorn_redact_into("https://host/", out, 1);
  EXPECT_STREQ("", out);
  char twelve[12];
  vorn_redact_into("https://host/?token=s3cret", twelve, sizeof twelve);
  EXPECT_STREQ("https://hos", twelve);
}

TEST(Redact, ExportCutsAt2047Bytes) {
  std::string url = "https://u@host/" + std::string(3000, 'p') + "?token=s";
  std::string r = vorn_redact(url.c_str());
  EXPECT_EQ(2047u, r.size());
  EXPECT_EQ("https://host/" + std::string(2047 - 13, 'p'), r);
  // A long redacted URL that fits is kept whole.
  url = "https://host/" + std::string(1000, 'p') + "?apikey=" + std::string(1500, 'k') + "&z=1";
  EXPECT_EQ("https://host/" + std::string(1000, 'p') + "?apikey=***&z=1", std::string(vorn_redact(url.c_str())));
}

TEST(Scrub, MasksEveryOccurrenceOfLongTokens) {
  struct ScrubCase {
    const char *text;
    const char *token;
    const char *out;
  };
  const ScrubCase cases[] = {
      {"GET x?auth_token=abcd: bad abcd", "abcd", "GET x?auth_token=****: bad ****"},
      {"abcabcabc", "abca", "****bcabc"},
      {"aaaaaaaaa", "aaaa", "********a"},
      {"short abc stays", "abc", "short abc stays"},
      {"nothing here", "tokn", "nothing here"},
      {"tok", "token", "tok"},
      {"", "abcd", ""},
      {"no token", "", "no token"},
      // The encoded form of a token is masked too, with hex digits of either case.
      {"q=a%2Bb%2Fc&r=a%2bb%2fc a+b/c", "a+b/c", "q=*********&r=********* *****"},
      // A text that ends in the first bytes of a form (a token cut by a full
      // error area) loses that tail too, when it holds more than 3 bytes.
      {"a%2Bb%2F", "a+b/c", "********"},
      {"cut a+b/", "a+b/c", "cut ****"},
      {"cut a+b", "a+b/c", "cut a+b"},
      {"a%2Bb%2Fd", "a+b/c", "a%2Bb%2Fd"},
      {"a%2B", "a+b", "a%2B"},
      {"x%41bcd", "Abcd", "x%41bcd"},  // an encoded unreserved byte is no form the URLs carry
  };
  for (const ScrubCase &c : cases) {
    std::string text = c.text;
    vorn_scrub(&text[0], c.token);
    EXPECT_EQ(c.out, text) << c.text << " / " << c.token;
  }
  std::string text = "keep";
  vorn_scrub(&text[0], nullptr);
  EXPECT_EQ("keep", text);
  vorn_scrub(nullptr, "abcd");
}

}  // namespace
