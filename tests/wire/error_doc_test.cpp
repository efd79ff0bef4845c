// Service error documents: which bodies are error documents and the exact line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vorn_internal.h"

namespace {

// Body, the status handed to the call, and the expected line; a null line means the call returns 0
// and writes nothing into the out area.
struct ErrCase {
  const char *body;
  int32_t status;
  const char *line;  // nullptr: not an error document
};

// From the rows: only a strict JSON object, white space around it allowed, whose "error" is a
// string and "error_code" an integer with no fraction or exponent, -1 or positive
// (18446744073709551615 is refused), is an error document. The line is the error text, the code
// and the status as passed in, then a separator and the table's message when there is one; extra
// members are ignored and names are case-sensitive.
const ErrCase kErrCases[] = {
    // The two lines a user sees most: a bad token and a missing resource.
    {R"({"error":"bad_token","error_code":8})", 401, "bad_token (error_code 8, HTTP 401) \xE2\x80\x94 Bad token"},
    {R"({"error":"x","error_code":7})", 429, "x (error_code 7, HTTP 429) \xE2\x80\x94 Resource not found"},
    {R"({"error":"x","error_code":-1})", 500, "x (error_code -1, HTTP 500) \xE2\x80\x94 Internal error"},
    {R"({"error":"x","error_code":1})", 400, "x (error_code 1, HTTP 400) \xE2\x80\x94 Missing parameter"},
    {R"({"error":"x","error_code":2})", 400, "x (error_code 2, HTTP 400) \xE2\x80\x94 Bad parameter value"},
    {R"({"error":"x","error_code":36})", 509, "x (error_code 36, HTTP 509) \xE2\x80\x94 Fair Usage Limit"},
    {R"({"error":"x","error_code":37})", 403, "x (error_code 37, HTTP 403) \xE2\x80\x94 Disabled endpoint"},
    {R"({"error":"x","error_code":38})", 400, "x (error_code 38, HTTP 400)"},
    {R"({"error_code":14,"error":"x"})", 403, "x (error_code 14, HTTP 403) \xE2\x80\x94 Account locked"},
    {R"({"error":"","error_code":6})", 503, " (error_code 6, HTTP 503) \xE2\x80\x94 Ressource unreachable"},
    {R"({"error":"bad","error_code":39,"extra":[1]})", 400, "bad (error_code 39, HTTP 400)"},
    {R"({"error":"a","error":"b","error_code":1})", 500, "a (error_code 1, HTTP 500) \xE2\x80\x94 Missing parameter"},
    {R"({"error":"x","error_code":7,"error_code":"y"})", 404, "x (error_code 7, HTTP 404) \xE2\x80\x94 Resource not found"},
    {R"({"error":"x","error_code":4294967295})", 400, "x (error_code 4294967295, HTTP 400)"},  // -1 in 32 bits
    {R"({"error":"x","error_code":4294967297})", 400, "x (error_code 4294967297, HTTP 400)"},
    {" \t\r\n{\"error\":\"x\",\"error_code\":8}\n", 401, "x (error_code 8, HTTP 401) \xE2\x80\x94 Bad token"},
    {"<html><body>502 Bad Gateway</body></html>", 502, nullptr},
    {"[]", 400, nullptr},
    {R"("error")", 400, nullptr},
    {R"({"error_code":7})", 429, nullptr},
    {R"({"error":"x"})", 429, nullptr},
    {R"({"error":"x","error_code":"7"})", 429, nullptr},
    {R"({"error":"x","error_code":7.0})", 429, nullptr},
    {R"({"error":"x","error_code":7e0})", 429, nullptr},
    {R"({"error":7,"error_code":7})", 429, nullptr},
    {R"({"error":"x","error_code":0})", 400, nullptr},
    {R"({"error":"x","error_code":-2})", 400, nullptr},
    {R"({"error":"x","error_code":-3})", 400, nullptr},
    {R"({"error":"x","error_code":-1.0})", 500, nullptr},
    {R"({"error":"x","error_code":18446744073709551615})", 400, nullptr},  // -1 as signed 64-bit
    {R"({"error":"x","error_code":"7","error_code":7})", 429, nullptr},
    {R"({"Error":"x","error_code":7})", 429, nullptr},
    {R"({"error":"x","error_code":7,})", 429, nullptr},  // strict JSON only
};

// With duplicate names the first member decides: error_code 7 then "y" passes, "7" then 7 fails. A
// code past 32 bits is printed as written, not wrapped, so 4294967295 gets no message, not the one
// for -1.
TEST(ErrorDoc, DecodesOnlyErrorDocuments) {
  for (const ErrCase &c : kErrCases) {
    char out[VORN_MSG_SIZE];
    // The 'Z' fill lets a rejected body be seen to leave both ends of the area unwritten.
    memset(out, 'Z', sizeof out);
    int got = vorn_parse_error(c.body, strlen(c.body), c.status, out, sizeof out);
    if (c.line) {
      EXPECT_EQ(got, 1) << c.body;
      EXPECT_STREQ(out, c.line) << c.body;
    } else {
      EXPECT_EQ(got, 0) << c.body;
      EXPECT_EQ(out[0], 'Z') << c.body << ": area touched";
      EXPECT_EQ(out[sizeof out - 1], 'Z') << c.body << ": area touched";
    }
  }
}

// A null body or a zero length returns 0 before any write, so "keep" survives both calls.
TEST(ErrorDoc, EmptyBodyAndLengthBound) {
  char out[64] = "keep";
  EXPECT_EQ(vorn_parse_error(nullptr, 10, 500, out, sizeof out), 0);
  EXPECT_EQ(vorn_parse_error("{}", 0, 500, out, sizeof out), 0);
  EXPECT_STREQ(out, "keep");
  // Only len bytes are read: the document ends before the trailing garbage.
  std::string body = R"({"error":"x","error_code":8})" "garbage";
  // size() - 7 drops the seven bytes of "garbage"; read, they would make the body no longer strict
  // JSON, and the call would return 0.
  EXPECT_EQ(vorn_parse_error(body.data(), body.size() - 7, 401, out, sizeof out), 1);
  EXPECT_STREQ(out, "x (error_code 8, HTTP 401) \xE2\x80\x94 Bad token");
  // Without an area the answer is still told, and nothing is written.
  EXPECT_EQ(vorn_parse_error(body.data(), body.size() - 7, 401, nullptr, 0), 1);
}

// A 16-byte area holds 15 characters and the terminator, so the error text is cut to 15 'a's and
// code, status and message never appear; 1 still comes back, since it tells that the body is an
// error document, not that the line fit.
TEST(ErrorDoc, LongLineIsCutAndStillCounts) {
  std::string body = R"({"error":")" + std::string(100, 'a') + R"(","error_code":7})";
  char out[16];
  EXPECT_EQ(vorn_parse_error(body.data(), body.size(), 429, out, sizeof out), 1);
  EXPECT_EQ(std::string(out), std::string(15, 'a'));
}

// Code 38 has no message, which is why its line in kErrCases ends after the status.
TEST(ErrorDoc, MessageTable) {
  // Index 0 stands for code -1; indexes 1 to 38 for the codes themselves.
  const char *const expected[] = {
      "Internal error", "Missing parameter", "Bad parameter value", "Unknown method", "Method not allowed",
      "Slow down", "Ressource unreachable", "Resource not found", "Bad token", "Permission denied",
      "Two-Factor authentication needed", "Two-Factor authentication pending", "Invalid login",
      "Invalid password", "Account locked", "Account not activated", "Unsupported hoster",
      "Hoster in maintenance", "Hoster limit reached", "Hoster temporarily unavailable",
      "Hoster not available for free users", "Too many active downloads", "IP Address not allowed",
      "Traffic exhausted", "File unavailable", "Service unavailable", "Upload too big", "Upload error",
      "File not allowed", "Torrent too big", "Torrent file invalid", "Action already done",
      "Image resolution error", "Torrent already active", "Too many requests", "Infringing file",
      "Fair Usage Limit", "Disabled endpoint", nullptr};
  // -1 cannot be an index, so expected[0] stands for it and is checked apart; from 1 on, each code
  // is its own index.
  EXPECT_STREQ(vorn_error_message(-1), expected[0]);
  for (int32_t code = 1; code <= 38; code++) {
    const char *got = vorn_error_message(code);
    if (expected[code]) {
      EXPECT_STREQ(got, expected[code]) << code;
    } else {
      EXPECT_EQ(got, nullptr) << code;
    }
  }
  // Codes beside the table, the type's extremes among them, give null.
  for (int32_t code : {0, -2, 39, INT32_MIN, INT32_MAX}) EXPECT_EQ(vorn_error_message(code), nullptr) << code;
}

}  // namespace
