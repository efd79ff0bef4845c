// The recording transport the tests drive the library with is strict: a
// request nothing scripted, and a scripted reply no request took, each fail
// the test that let them happen, naming the route; unless the test said so.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange.h"
#include "test_io.h"

namespace {

using vorn_test::ok;
using vorn_test::TestIo;
using vorn_test::Use;

TEST(RecordingTransport, AReplyNoRequestTookFailsTheTestNamingItsRoute) {
  EXPECT_NONFATAL_FAILURE(
      {
        TestIo io;
        io.on_get("https://h.example/a", 200, "a");
        io.on_post("https://h.example/b", 204, "");
        vorn_io t = io.table();
        vorn_test::get(&t, "https://h.example/a");
      },
      "scripted POST https://h.example/b: 1 of its replies never taken by a request");
  // Replies queued behind the ones taken count as well.
  EXPECT_NONFATAL_FAILURE(
      {
        TestIo io;
        io.on_get("https://h.example/a", 200, "first");
        io.on_get("https://h.example/a", 200, "second");
        io.on_get("https://h.example/a", 200, "third");
        vorn_io t = io.table();
        vorn_test::get(&t, "https://h.example/a");
      },
      "scripted GET https://h.example/a: 2 of its replies never taken by a request");
}

TEST(RecordingTransport, AnUnscriptedRequestFailsTheTestAndGets404) {
  EXPECT_NONFATAL_FAILURE(
      {
        TestIo io;
        vorn_io t = io.table();
        vorn_test::Exchange e = vorn_test::post(&t, "https://h.example/p", "link=x", "text/plain");
        EXPECT_EQ(e.status, 404);
        EXPECT_EQ(e.body, "");
      },
      "unscripted request POST https://h.example/p with the body link=x");
}

TEST(RecordingTransport, ATestSaysWhatMayGoUnusedOrUnscripted) {
  TestIo io;
  io.on("GET", "https://h.example/maybe", ok(200, "m"), Use::optional);
  io.on_get("https://h.example/a", 200, "a");
  vorn_io t = io.table();
  EXPECT_EQ(vorn_test::get(&t, "https://h.example/a").body, "a");
  // The sticky last reply answers every later request of its route.
  EXPECT_EQ(vorn_test::get(&t, "https://h.example/a").body, "a");
  EXPECT_EQ(io.unused(), std::vector<std::string>{});

  TestIo cut_short;
  cut_short.on_get("https://h.example/a", 200, "a");
  cut_short.allow_unused();
  EXPECT_EQ(cut_short.unused(), std::vector<std::string>{});

  TestIo refusing;
  refusing.set_default(ok(404, "gone"));
  vorn_io r = refusing.table();
  EXPECT_EQ(vorn_test::get(&r, "https://h.example/anything").status, 404);
}

}  // namespace
