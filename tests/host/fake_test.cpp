// The scripted transport: routes, failures, counters and the remembered texts.
// Replies are read straight from its table, since no public call hands a raw
// answer body back; failures are also shown through an operation.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "exchange.h"
#include "urls.h"
#include "vorn.h"
#include "vorn_internal.h"

namespace {

// The body the fake returns, with status 404, for any method and URL it has no route for.
const char kNotFound[] = "The requested resource could not be found.";
// kUrl already has a query, so a form body is joined to it with '&'; the last case of the form
// test covers a URL without one.
const std::string kUrl = "https://h/rest/1.0/a?x=1";

using Answer = vorn_test::Exchange;

// Both helpers use the fake's table directly through vorn_io_fake(), without vorn_use_fake.
Answer get(const char *url) { return vorn_test::get(vorn_io_fake(), url); }

Answer post(const char *url, const char *request_body, const char *content_type = "text/plain") {
  return vorn_test::post(vorn_io_fake(), url, request_body, content_type);
}

class Fake : public ::testing::Test {
 protected:
  void SetUp() override { vorn_fake_reset(); }
  // set_io(nullptr) undoes the vorn_use_fake the last test calls.
  void TearDown() override {
    vorn_fake_reset();
    vorn_set_io(nullptr);
  }
};

TEST_F(Fake, RoutesAnswerOnlyTheirExactMethodAndUrl) {
  ASSERT_EQ(vorn_fake_set("GET", kUrl.c_str(), 201, "hello"), 0);
  Answer hit = get(kUrl.c_str());
  EXPECT_EQ(hit.rc, 0);
  EXPECT_EQ(hit.status, 201);
  EXPECT_EQ(hit.body, "hello");
  EXPECT_FALSE(hit.had_error);

  // A miss is still an answer, with rc 0 and status 404. An extra query member, another method and
  // an upper-case scheme each miss, so the match is on the exact strings.
  for (const Answer &miss : {get((kUrl + "&y=2").c_str()), post(kUrl.c_str(), "b"), get("HTTPS://h/rest/1.0/a?x=1")}) {
    EXPECT_EQ(miss.rc, 0);
    EXPECT_EQ(miss.status, 404);
    EXPECT_EQ(miss.body, kNotFound);
  }

  // A nullptr reply body gives an empty body that still counts as a body.
  ASSERT_EQ(vorn_fake_set("POST", kUrl.c_str(), 200, nullptr), 0);
  Answer empty = post(kUrl.c_str(), "");
  EXPECT_TRUE(empty.had_body);
  EXPECT_EQ(empty.body, "");

  Answer null_url = get(nullptr);
  EXPECT_EQ(null_url.rc, -1);
  EXPECT_EQ(null_url.error, "null url");
  // 5 = the hit, the three misses and the empty POST: misses count toward the total.
  EXPECT_EQ(vorn_fake_calls(nullptr, nullptr), 5);  // the request without URL is not counted
}

TEST_F(Fake, RescriptingSwitchesBetweenReplyAndFailureKeepingCounts) {
  ASSERT_EQ(vorn_fake_set("GET", kUrl.c_str(), 200, "one"), 0);
  get(kUrl.c_str());
  // With a nullptr message the failure reads "connection refused"; a given message is kept as is,
  // newline included.
  ASSERT_EQ(vorn_fake_fail("GET", kUrl.c_str(), nullptr), 0);
  Answer refused = get(kUrl.c_str());
  EXPECT_EQ(refused.rc, -1);
  EXPECT_EQ(refused.status, 0);
  EXPECT_FALSE(refused.had_body);
  EXPECT_EQ(refused.error, "connection refused");

  ASSERT_EQ(vorn_fake_fail("GET", kUrl.c_str(), "reset by peer\nmore"), 0);
  EXPECT_EQ(get(kUrl.c_str()).error, "reset by peer\nmore");

  ASSERT_EQ(vorn_fake_set("GET", kUrl.c_str(), 202, "two"), 0);
  Answer back = get(kUrl.c_str());
  EXPECT_EQ(back.rc, 0);
  EXPECT_EQ(back.status, 202);
  EXPECT_EQ(back.body, "two");
  // Rescripting keeps the route's count: one, refused, reset by peer and two make 4.
  EXPECT_EQ(vorn_fake_calls("GET", kUrl.c_str()), 4);
}

TEST_F(Fake, BadScriptsAreRefusedAndChangeNothing) {
  // Method names are checked exactly: a null name, lower or mixed case, PUT, an empty name and a
  // trailing blank are each refused.
  const char *bad_methods[] = {nullptr, "get", "Post", "PUT", "", "GET "};
  for (const char *method : bad_methods) {
    EXPECT_EQ(vorn_fake_set(method, kUrl.c_str(), 200, "x"), VORN_E_INVALID);
    EXPECT_EQ(vorn_fake_fail(method, kUrl.c_str(), "x"), VORN_E_INVALID);
  }
  EXPECT_EQ(vorn_fake_set("GET", nullptr, 200, "x"), VORN_E_INVALID);
  EXPECT_EQ(vorn_fake_fail("POST", nullptr, "x"), VORN_E_INVALID);
  // The refused scripts added no route, and the miss that follows is not counted under kUrl.
  EXPECT_EQ(get(kUrl.c_str()).status, 404);
  EXPECT_EQ(vorn_fake_calls(nullptr, kUrl.c_str()), 0);
}

TEST_F(Fake, CountsPerRouteAndInTotal) {
  const std::string other = kUrl + "&other";
  vorn_fake_set("GET", kUrl.c_str(), 200, "g");
  vorn_fake_set("POST", kUrl.c_str(), 200, "p");
  for (int i = 0; i < 3; i++) get(kUrl.c_str());
  post(kUrl.c_str(), "b");
  for (int i = 0; i < 2; i++) get(other.c_str());

  EXPECT_EQ(vorn_fake_calls("GET", kUrl.c_str()), 3);
  EXPECT_EQ(vorn_fake_calls("POST", kUrl.c_str()), 1);
  EXPECT_EQ(vorn_fake_calls(nullptr, kUrl.c_str()), 4);
  // other got two unscripted GETs yet counts 0, while the total of 6 (3 + 1 + 2) includes them:
  // per-URL counts only cover scripted routes.
  EXPECT_EQ(vorn_fake_calls(nullptr, other.c_str()), 0);
  EXPECT_EQ(vorn_fake_calls(nullptr, nullptr), 6);
  // The last URL is the last one requested, whether or not a route answered it.
  EXPECT_EQ(std::string(vorn_fake_last_url()), other);
}

TEST_F(Fake, LastBodyKeepsTheLastNonEmptyPostOfTheRoute) {
  EXPECT_STREQ(vorn_fake_last_body(kUrl.c_str()), "");
  EXPECT_STREQ(vorn_fake_last_url(), "");
  vorn_fake_set("POST", kUrl.c_str(), 200, "");
  post(kUrl.c_str(), "a=1");
  post(kUrl.c_str(), "");
  post(kUrl.c_str(), nullptr);
  post("https://h/unscripted", "lost");
  // The empty and the null POST leave a=1 in place, and the unscripted POST keeps no body.
  EXPECT_STREQ(vorn_fake_last_body(kUrl.c_str()), "a=1");
  EXPECT_STREQ(vorn_fake_last_body("https://h/unscripted"), "");
  EXPECT_STREQ(vorn_fake_last_body(nullptr), "");
  EXPECT_STREQ(vorn_fake_last_url(), "https://h/unscripted");

  // A text already handed out survives a reset; the table itself is empty again.
  const char *kept = vorn_fake_last_url();
  vorn_fake_reset();
  EXPECT_STREQ(kept, "https://h/unscripted");
  EXPECT_STREQ(vorn_fake_last_url(), "");
  EXPECT_STREQ(vorn_fake_last_body(kUrl.c_str()), "");
  EXPECT_EQ(vorn_fake_calls(nullptr, nullptr), 0);
  EXPECT_EQ(get(kUrl.c_str()).status, 404);
  get("https://h/r/1");

  // A thread's returned copy goes with the thread (leak checking sees it otherwise).
  std::thread([] { EXPECT_STREQ(vorn_fake_last_url(), "https://h/r/1"); }).join();
}

// A form POST with a non-empty body first looks for the URL joined with its body, then falls back
// to the plain URL.
TEST_F(Fake, FormPostsLookUpTheRouteWithTheirBodyFirst) {
  const char *form = "application/x-www-form-urlencoded";
  const std::string plain = "https://h/rest/1.0/unrestrict/link?auth_token=K";
  const std::string per_link = plain + "&link=https%3A%2F%2Fh%2F1";
  ASSERT_EQ(vorn_fake_set("POST", plain.c_str(), 200, "any"), 0);
  ASSERT_EQ(vorn_fake_set("POST", per_link.c_str(), 200, "one"), 0);
  ASSERT_EQ(vorn_fake_set("POST", "https://h/add?magnet=m", 201, "no query"), 0);

  const struct {
    const char *url;
    const char *body;
    const char *type;
    const char *reply;
  } cases[] = {
      {plain.c_str(), "link=https%3A%2F%2Fh%2F1", form, "one"},  // the route with the body wins
      {plain.c_str(), "link=https%3A%2F%2Fh%2F2", form, "any"},  // else the plain URL
      {plain.c_str(), "link=https%3A%2F%2Fh%2F1", "text/plain", "any"},  // only form bodies
      {plain.c_str(), "", form, "any"},
      {"https://h/add", "magnet=m", form, "no query"},  // '?' joins when the URL has no query
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.body) + " " + c.type);
    Answer a = post(c.url, c.body, c.type);
    EXPECT_EQ(a.rc, 0);
    EXPECT_EQ(a.body, c.reply);
    // The last URL is the one requested, not the joined form that was looked up.
    EXPECT_STREQ(vorn_fake_last_url(), c.url);  // the URL as requested
  }
  // Counts and bodies stay with the route that matched.
  EXPECT_EQ(vorn_fake_calls("POST", per_link.c_str()), 1);
  // 3 = the second, third and fourth cases, which fell back to the plain route.
  EXPECT_EQ(vorn_fake_calls("POST", plain.c_str()), 3);
  EXPECT_STREQ(vorn_fake_last_body(per_link.c_str()), "link=https%3A%2F%2Fh%2F1");
  // The empty body of the fourth case does not overwrite the text/plain one.
  EXPECT_STREQ(vorn_fake_last_body(plain.c_str()), "link=https%3A%2F%2Fh%2F1");  // the text/plain one
  // A GET never takes a body route.
  EXPECT_EQ(get(per_link.c_str()).status, 404);
}

TEST_F(Fake, TableGrowsPastItsFirstCapacityKeepingRoutes) {
  auto url = [](int i) { return "https://h/r/" + std::to_string(i); };
  // Route i answers with status 200 + i and its own URL as the body: route 69 gives 269.
  for (int i = 0; i < 32; i++) ASSERT_EQ(vorn_fake_set("GET", url(i).c_str(), 200 + i, url(i).c_str()), 0);
  for (int i = 0; i < 32; i++) get(url(i).c_str());
  for (int i = 32; i < 70; i++) ASSERT_EQ(vorn_fake_set("GET", url(i).c_str(), 200 + i, url(i).c_str()), 0);
  for (int i = 0; i < 70; i++) {
    Answer a = get(url(i).c_str());
    EXPECT_EQ(a.status, 200 + i);
    EXPECT_EQ(a.body, url(i));
    // Routes 0 to 31 were requested once before the table grew and once after, so they count 2;
    // the later ones count 1.
    EXPECT_EQ(vorn_fake_calls("GET", url(i).c_str()), i < 32 ? 2 : 1);
  }
}

// A scripted failure reaches the caller as a transport failure with the
// redacted URL.
TEST_F(Fake, FailureThroughAnOperationShowsTheRedactedUrl) {
  const vorn_test::Api api("KEY-4242");
  const std::string user = api.user();
  ASSERT_EQ(vorn_fake_fail("GET", user.c_str(), nullptr), 0);
  vorn_use_fake();
  char dst[512];
  EXPECT_EQ(vorn_validate("{\"APIKey\":\"KEY-4242\"}", dst, sizeof dst), VORN_E_TRANSPORT);
  // The library reports the method, the URL as api.shown gives it and the fake's default message,
  // and the caller's area carries the same line as an error envelope.
  const std::string line = "GET " + api.shown("/user") + ": connection refused";
  EXPECT_EQ(vorn_last_error(), line);
  EXPECT_EQ(std::string(dst), "{\"error\":\"" + line + "\"}");
  EXPECT_EQ(vorn_fake_calls("GET", user.c_str()), 1);
}

}  // namespace
