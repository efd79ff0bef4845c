// text_safety_test.cpp - what a server's text looks like once it is safe to
// show, and which credentials in links are masked.
#include "terminal/text_safety.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vorn_cli::display_width;
using vorn_cli::json_safe;
using vorn_cli::mask_credentials;
using vorn_cli::terminal_safe;

// One row for the three tests below: what names a failing case after <<, so a report shows the
// label, not an index; in is a std::string so an input with an embedded NUL keeps its full length.
struct Case {
  const char *what;
  std::string in;
  std::string out;
};

TEST(TerminalSafe, EscapesWhatCouldSteerOrHide) {
  // Bytes that are not valid UTF-8 (bare continuation, truncated, overlong, encoded surrogate) are
  // never decoded but escaped one by one as \xNN, which is why a bare 0x9b and its two-byte UTF-8
  // form give different output.
  const Case cases[] = {
      {"plain text stays", "Show.S01E01.1080p.mkv", "Show.S01E01.1080p.mkv"},
      {"other scripts stay", "Amélie 千と千尋 Ελληνικά 🎬", "Amélie 千と千尋 Ελληνικά 🎬"},
      {"OSC title change", "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},
      {"CSI clear screen", "a\x1b[2Jb", "a\\x1b[2Jb"},
      {"tab, newline, carriage return", "a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"C1 CSI as UTF-8", "a\xc2\x9b" "2Jb", "a\\u009b2Jb"},
      {"C1 NEL as UTF-8", "a\xc2\x85z", "a\\u0085z"},
      {"bare C1 byte is invalid UTF-8", "a\x9b" "b", "a\\x9bb"},
      {"right-to-left override", "evil\xe2\x80\xaetxt.exe", "evil\\u202etxt.exe"},
      {"isolates and marks", "\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c", "\\u2066x\\u2069\\u200f\\u061c"},
      {"zero-width and invisible", "a\xe2\x80\x8b" "b\xe2\x81\xa0" "c\xef\xbb\xbf" "d\xc2\xad" "e",
       "a\\u200bb\\u2060c\\ufeffd\\u00ade"},
      {"line separator", "a\xe2\x80\xa8" "b", "a\\u2028b"},
      {"tag character above U+FFFF", "a\xf3\xa0\x80\x81", "a\\U000e0001"},
      {"invalid bytes one by one", "a\xff\xfe" "b", "a\\xff\\xfeb"},
      {"truncated sequence", "a\xe2\x80", "a\\xe2\\x80"},
      {"overlong encoding of '/'", "\xc0\xaf", "\\xc0\\xaf"},
      {"encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"backslash doubles", "C:\\x1b", "C:\\\\x1b"},
  };
  for (const Case &c : cases) EXPECT_EQ(terminal_safe(c.in), c.out) << c.what;
}

// Terminal columns, the measure table_text pads by: two per wide character, none for a combining
// mark.
TEST(TerminalSafe, DisplayWidthCountsColumns) {
  EXPECT_EQ(display_width("abc"), 3u);
  EXPECT_EQ(display_width("Amélie"), 6u);
  // Four wide characters of three UTF-8 bytes each: 12 bytes, 8 columns.
  EXPECT_EQ(display_width("千と千尋"), 8u);
  EXPECT_EQ(display_width("e\xcc\x81"), 1u);  // e and a combining acute accent
}

// Only a whole known name after ? or & (or %3F, %26 inside an encoded nested link) is masked, in
// any letter case, and is written back lower case; client_id and lookalikes such as codec stay. A
// value ends at &, #, white space or a colon, so "token=abc: more" keeps ": more"; an empty value
// still becomes ***.
TEST(MaskCredentials, MasksCredentialParametersOnly) {
  const Case cases[] = {
      {"passkey", "GET https://t.example/a?passkey=abc123&x=1", "GET https://t.example/a?passkey=***&x=1"},
      {"every name", "?apikey=1&api_key=2&key=3&token=4&access_token=5&sig=6&signature=7&auth=8&password=9",
       "?apikey=***&api_key=***&key=***&token=***&access_token=***&sig=***&signature=***&auth=***&password=***"},
      {"trackers' and storage links' names",
       "?authkey=1&torrent_pass=2&secret=3&client_secret=4&X-Amz-Signature=5&pass=6&rsskey=7",
       "?authkey=***&torrent_pass=***&secret=***&client_secret=***&x-amz-signature=***&pass=***&rsskey=***"},
      {"the login's names", "?code=1&refresh_token=2&device_code=3&client_id=X245A4XAIBGVM",
       "?code=***&refresh_token=***&device_code=***&client_id=X245A4XAIBGVM"},
      {"names that only begin the same stay", "?passage=1&secrets=2&codec=3&client=4",
       "?passage=1&secrets=2&codec=3&client=4"},
      {"any case, shown in lower case", "?PassKey=S3CR3T&Sig=x", "?passkey=***&sig=***"},
      {"already masked token", "?auth_token=***", "?auth_token=***"},
      {"other parameters stay", "?keyword=a&monkey=b&tokens=c&x=key=d", "?keyword=a&monkey=b&tokens=c&x=key=d"},
      {"value ends at a fragment", "?sig=abc#frag", "?sig=***#frag"},
      {"value ends at the line's colon", "GET https://h/x?token=abc: more than 5 redirects",
       "GET https://h/x?token=***: more than 5 redirects"},
      {"value ends at white space", "redirect to https://h/x?key=abc and on", "redirect to https://h/x?key=***"
                                                                             " and on"},
      {"link inside a link, encoded", "tr=https%3A%2F%2Ft%2Fannounce%3Fpasskey%3Dabc%26x%3D1",
       "tr=https%3A%2F%2Ft%2Fannounce%3Fpasskey%3D***%26x%3D1"},
      {"empty value", "?token=&a=1", "?token=***&a=1"},
      {"no query", "https://h/key=abc", "https://h/key=abc"},
  };
  for (const Case &c : cases) EXPECT_EQ(mask_credentials(c.in), c.out) << c.what;
}

TEST(JsonSafe, EscapesOnlyWhatTerminalsWouldObey) {
  const Case cases[] = {
      {"plain JSON is byte for byte", "{\"name\":\"Amélie \\u001b\",\"size\":1}", "{\"name\":\"Amélie \\u001b\",\"size\":1}"},
      {"raw DEL", "[\"a\x7f\"]", "[\"a\\u007f\"]"},
      {"raw C1", "[\"a\xc2\x9b\"]", "[\"a\\u009b\"]"},
      {"raw override", "[\"a\xe2\x80\xae\"]", "[\"a\\u202e\"]"},
      {"above U+FFFF as a surrogate pair", "[\"\xf3\xa0\x80\x81\"]", "[\"\\udb40\\udc01\"]"},
      {"invalid UTF-8", "[\"a\xff\"]", "[\"a\\ufffd\"]"},
      {"white space between values stays", "[1,\n\t2]", "[1,\n\t2]"},
  };
  for (const Case &c : cases) EXPECT_EQ(json_safe(c.in), c.out) << c.what;
}

}  // namespace
