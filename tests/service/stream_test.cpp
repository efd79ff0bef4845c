// Stream links through the stream_url slot.
#include <string>

#include "service_support.h"

using namespace svc;

namespace {

// The link holds a space, '?', '=' and '&', so the form body in the first test must percent-encode
// each of them: %20, %3F, %3D and %26.
const std::string kLink = "https://hoster.example/f/a b?x=1&y=2";
const std::string kShort = "https://h.example/L";

// The link is taken from the entry's "locator" member, and its "path" is ignored. The answer's
// download becomes "url" and its filesize becomes "size". Its filename, whose quotes are escaped,
// is written back out as "name" with the same escaping. "headers" is always an empty object here.
TEST_F(ServiceTest, StreamPostsTheEncodedLink) {
  io.on_post(kApi.unrestrict(kLink), 200,
             R"({"download":"https://dl.example/a.mkv","filename":"a \"1\".mkv","filesize":1048576})");
  Outcome o = stream(R"({"locator":"https://hoster.example/f/a b?x=1&y=2","path":"ignored"})");
  ASSERT_EQ(o.code, VORN_OK) << o.error;
  EXPECT_EQ(o.dst, R"({"url":"https://dl.example/a.mkv","headers":{},"size":1048576,"name":"a \"1\".mkv"})");
  auto reqs = io.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  // The token travels in the query string in its encoded form, kTokenEnc, and never in the body.
  EXPECT_EQ(reqs[0].url, kApi.base() + "/unrestrict/link?auth_token=ab%2Bcd%2Fef");
  EXPECT_EQ(reqs[0].body, "link=https%3A%2F%2Fhoster.example%2Ff%2Fa%20b%3Fx%3D1%26y%3D2");
  EXPECT_EQ(reqs[0].content_type, "application/x-www-form-urlencoded");
}

// Filesize 0 and an empty filename pass through unchanged. A missing, negative (-7) or fractional
// (1.5) filesize becomes size -1, and a missing filename becomes null.
TEST_F(ServiceTest, StreamSizeAndNameForms) {
  const struct {
    const char *answer;
    const char *tail;
  } cases[] = {
      {R"({"download":"u","filesize":0,"filename":""})", R"("size":0,"name":""})"},
      {R"({"download":"u"})", R"("size":-1,"name":null})"},
      {R"({"download":"u","filesize":-7,"filename":"n"})", R"("size":-1,"name":"n"})"},
      {R"({"download":"u","filesize":1.5,"filename":"n"})", R"("size":-1,"name":"n"})"},
  };
  // Each row gets its own transport, so a reply queued for one row cannot answer another.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    vorn_test::TestIo fresh;
    fresh.on_post(kApi.unrestrict(kShort), 200, c.answer);
    // This time the link comes from the entry's "link" member.
    Outcome o = stream(R"({"link":")" + kShort + "\"}", &fresh);
    ASSERT_EQ(o.code, VORN_OK) << o.error;
    EXPECT_EQ(o.dst, std::string(R"({"url":"u","headers":{},)") + c.tail);
  }
}

// Statuses map as follows: 503 to a transport error, 401 to auth, 404 to not-found, and an
// unlisted 418 to failed. A service error document adds its name, code, status and a description.
// A 200 with no download is not-found. A connection failure is prefixed with the method and the
// shown URL.
TEST_F(ServiceTest, StreamFailureForms) {
  using vorn_test::ok;
  const std::vector<FailCase> cases = {
      {ok(503, R"({"error":"hoster_unavailable","error_code":19})"), VORN_E_TRANSPORT,
       "unrestrict/link: hoster_unavailable (error_code 19, HTTP 503) — Hoster temporarily unavailable"},
      {ok(418, ""), VORN_E_FAILED, "unrestrict/link answered HTTP 418"},
      {ok(401, "nope"), VORN_E_AUTH, "unrestrict/link answered HTTP 401"},
      {ok(404, R"({"error":"unknown","error_code":7})"), VORN_E_NOT_FOUND,
       "unrestrict/link: unknown (error_code 7, HTTP 404) — Resource not found"},
      {ok(200, "{}"), VORN_E_NOT_FOUND, "unrestrict/link returned no download"},
      {ok(200, ""), VORN_E_FAILED, "unrestrict/link returned an empty body"},
      {ok(200, "[]"), VORN_E_FAILED, "unrestrict/link is not a JSON object"},
      {vorn_test::fail("refused"), VORN_E_TRANSPORT,
       "POST " + kApi.shown("/unrestrict/link") + ": refused"},
  };
  // A web link given in "path" is accepted as the link source as well.
  expect_failures("POST", kApi.unrestrict(kShort), cases,
                  [this](vorn_test::TestIo *via) { return stream(R"({"path":")" + kShort + "\"}", via); });
}

// Only an http:// or https:// link can be unrestricted: a transfer folder's
// "t<id>", a file's path or any other text is refused before anything is sent.
TEST_F(ServiceTest, StreamRefusesEntriesWithoutAWebLink) {
  // The refused entries are a "t<id>" folder, a file path, a magnet, ftp, a scheme with no host, a
  // single slash and a leading space. In the last one, "locator" wins over a valid "link", so the
  // non-web "L" is refused.
  const char *const refused[] = {
      R"({"name":"Show.S01.1080p","path":"tSHOW1","folder":true,"id":"tSHOW1","locator":"tSHOW1"})",
      R"({"name":"/S/Show.S01E01.mkv","path":"/S/Show.S01E01.mkv","folder":false,"fileid":1,"id":"/S/Show.S01E01.mkv"})",
      R"({"link":"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"})",
      R"({"link":"ftp://h.example/a.mkv"})",
      R"({"link":"https://"})",
      R"({"link":"https:/h.example/a.mkv"})",
      R"({"link":" https://h.example/a.mkv"})",
      R"({"locator":"L","link":"https://h.example/a.mkv"})",
  };
  for (const char *entry : refused) {
    SCOPED_TRACE(entry);
    Outcome o = stream(entry);
    EXPECT_EQ(o.code, VORN_E_NOT_FOUND);
    EXPECT_EQ(o.error, "entry link is not an http:// or https:// URL");
    EXPECT_EQ(o.dst, envelope(o.error));
  }
  // None of the eight refusals reached the fixture's transport.
  EXPECT_EQ(io.count(), 0u);

  // Plain http is accepted, and the scheme and host match case-insensitively.
  for (const char *link : {"http://h.example/a.mkv", "HTTPS://H.EXAMPLE/a.mkv"}) {
    vorn_test::TestIo fresh;
    fresh.on_post(kApi.unrestrict(link), 200, R"({"download":"https://dl.example/a.mkv"})");
    EXPECT_EQ(stream(R"({"link":")" + std::string(link) + "\"}", &fresh).code, VORN_OK) << link;
    EXPECT_EQ(fresh.count(), 1u);
  }
}

TEST_F(ServiceTest, StreamSendsLongLinksInTheFormBody) {
  // The link travels in the body, so no link makes the URL too long.
  const std::string link = "https://hoster.example/" + std::string(9000, 'a');
  // The reply is registered on the bare endpoint URL: with 9000 'a' characters, the link must
  // appear only in the body.
  io.on_post(kApi.url("/unrestrict/link"), 200, R"({"download":"u"})");
  Outcome o = stream(R"({"link":")" + link + "\"}");
  ASSERT_EQ(o.code, VORN_OK) << o.error;
  auto reqs = io.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].url, kApi.url("/unrestrict/link"));
  // The whole link is percent-encoded into the single "link" form field.
  EXPECT_EQ(reqs[0].body, "link=" + pct(link));
}

}  // namespace
