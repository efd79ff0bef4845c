// Numbers past 32 bits, up to the signed 64-bit limits, reach the host
// unchanged on every platform, 32-bit ones included: sizes over 4 GiB, ids
// the library reads as signed 64-bit integers, and integer settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_support.h"
#include "outcome.h"
#include "vorn.h"

using namespace host_test;
using vorn_test::ok;

namespace {

// One scripted exchange; the test answers each route with its body and status 200.
struct Route {
  const char *method;
  std::string url;
  std::string body;
};

struct Case {
  const char *what;
  std::vector<Route> routes;  // each answered with the body, status 200
  const char *op;             // "list", "stream" or "download"
  std::string arg;            // the folder, the entry or the configuration
  std::string answer;
};

const std::string kMagnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
// The reply to adding the magnet, which the download answer must carry back unchanged as its
// Payload.
const std::string kAdded = R"({"id":"T1","uri":"u"})";

// The numbers sit just past 32 bits: 4294967297 is 2^32 + 1. Ids may be numbers or strings ("M"),
// and a transfer's path and id become "t" plus that id, so 4294967297 gives "t4294967297". The
// extremes of int64 and a size of -1 pass through as written, and in the download case file
// 4294967298 is selected as a decimal query value.
std::vector<Case> cases() {
  return {
      {"transfer sizes and an integer id",
       {{"GET", kApi.page("/torrents", 1),
         R"([{"id":4294967297,"filename":"a","bytes":4294967296},{"id":"M","filename":"b","bytes":9223372036854775807},)"
         R"({"id":-9223372036854775808,"filename":"c","bytes":-1}])"}},
       "list", "torrents",
       R"([{"name":"a","path":"t4294967297","folder":true,"size":4294967296,"id":"t4294967297","locator":"t4294967297"},)"
       R"({"name":"b","path":"tM","folder":true,"size":9223372036854775807,"id":"tM","locator":"tM"},)"
       R"({"name":"c","path":"t-9223372036854775808","folder":true,"size":-1,"id":"t-9223372036854775808",)"
       R"("locator":"t-9223372036854775808"}])"},
      {"download size",
       {{"GET", kApi.page("/downloads", 1), R"([{"id":"D","filename":"d.mkv","filesize":5368709120,"download":"L"}])"}},
       "list", "downloads",
       R"([{"name":"d.mkv","path":"d.mkv","folder":false,"size":5368709120,"locator":"L","id":"d.mkv"}])"},
      {"file id and size of a transfer",
       {{"GET", kApi.info("T1"), R"({"files":[{"id":4294967298,"path":"/f.mkv","bytes":4294967299}]})"}},
       "list", "tT1",
       R"([{"name":"/f.mkv","path":"/f.mkv","folder":false,"size":4294967299,"fileid":4294967298,"id":"/f.mkv"}])"},
      {"stream size",
       {{"POST", kApi.unrestrict("https://h/x"), R"({"download":"https://dl/x","filesize":9223372036854775807})"}},
       "stream", R"({"locator":"https://h/x"})",
       R"({"url":"https://dl/x","headers":{},"size":9223372036854775807,"name":null})"},
      // Cut to 32 bits, the 4 GiB + 1 file would be the smaller one.
      {"the largest file past 4 GiB",
       {{"POST", kApi.add_magnet(kMagnet), kAdded},
        {"GET", kApi.info("T1"),
         R"({"status":"downloaded","files":[{"id":1,"path":"/a.mkv","bytes":4294967295},)"
         R"({"id":4294967298,"path":"/b.mkv","bytes":4294967297}],"links":["https://h/b"]})"},
        {"POST", kApi.url("/torrents/selectFiles/", "T1") + "&files=4294967298", ""},
        {"POST", kApi.unrestrict("https://h/b"), R"({"download":"https://dl/b","filesize":4294967297})"}},
       "download", R"({"Link":")" + kMagnet + R"("})",
       R"({"InstantURL":"https://dl/b","InstantName":null,"InstantSize":4294967297,"Payload":)" + kAdded + "}"},
  };
}

TEST(LargeNumbers, ReachTheHostUnchanged) {
  // The download case would otherwise stop at the write gate. Only EXPECTs follow, so the switch
  // is always turned off again at the end.
  vorn_allow_writes(1);
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.what);
    vorn_test::TestIo io;
    // Each listed route must be taken exactly once; the strict recording transport fails the test
    // on a request with no script or a reply left unused.
    for (const Route &r : c.routes) io.on(r.method, r.url, ok(200, r.body));
    vorn_io t = io.table();
    const vorn_handler *h = kelda_get();
    const char *s = kSettings.c_str();
    const char *arg = c.arg.c_str();
    std::vector<char> out(4096);
    const int32_t n = static_cast<int32_t>(out.size());
    const std::string op = c.op;
    // Chooses the slot from the case's op text, with any other text going to download.
    int32_t rc = op == "list"     ? h->list(&t, s, arg, out.data(), n)
                 : op == "stream" ? h->stream_url(&t, s, arg, out.data(), n)
                                  : h->download(&t, s, arg, out.data(), n);
    EXPECT_EQ(rc, VORN_OK) << vorn_last_error();
    EXPECT_EQ(std::string(out.data()), c.answer);
    EXPECT_EQ(io.outstanding(), 0u);
  }
  vorn_allow_writes(0);
}

// Integer settings are read as signed 64-bit numbers: the key goes into the
// request URL, the ID into the account answer, both in decimal.
TEST(LargeNumbers, IntegerSettings) {
  const struct {
    const char *settings;
    const char *key;
    const char *id;
  } cases[] = {
      {R"({"APIKey":-9223372036854775808,"ID":9223372036854775807})", "-9223372036854775808", "9223372036854775807"},
      {R"({"APIKey":9223372036854775807,"ID":-9223372036854775808})", "9223372036854775807", "-9223372036854775808"},
      {R"({"APIKey":4294967296,"ID":18446744073709551615})", "4294967296", "-1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.settings);
    vorn_test::TestIo io;
    // The scripted URL is built from the key's decimal text, so validate only gets an answer if it
    // writes the 64-bit key into the URL digit for digit.
    io.on("GET", vorn_test::Api(c.key).user(), ok(200, R"({"username":"u"})"));
    vorn_io t = io.table();
    char out[512];
    ASSERT_EQ(kelda_get()->validate(&t, c.settings, out, sizeof out), VORN_OK) << vorn_last_error();
    // The third case's ID, 18446744073709551615, is UINT64_MAX. Read as a signed 64-bit integer it
    // wraps, and the account answer reports it as "-1".
    EXPECT_EQ(std::string(out), std::string(R"({"RuntimeType":"REALDEBRID","ID":")") + c.id + R"(","Username":"u"})");
  }
}

}  // namespace
