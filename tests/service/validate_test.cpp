// Account validation through the validate slot, and the JSON read convention
// every service read shares (shown on the account read).
#include <cstdint>
#include <cstdlib>
#include <regex>

#include "service_support.h"

using namespace svc;

namespace {

// The account read is a GET of /user with the encoded token.
const std::string kUserUrl = kApi.url("/user");

// One account answer from the service, paired with the members validation must add after
// RuntimeType and ID.
struct AnswerCase {
  const char *account;
  const char *members;  // what follows the ID in the answer
};

// Members come out in the order Username, Email, Premium, Expiration. "points" is dropped. Premium
// is seconds divided by 86400: 2592000 gives 30, 666666 gives 7, and INT64_MAX gives
// 106751991167300. A negative or fractional premium is omitted.
const AnswerCase kAnswers[] = {
    {R"({"username":"neo","email":"n@x.io","premium":2592000,"expiration":"2030-01-01T00:00:00.000Z","points":9})",
     R"(,"Username":"neo","Email":"n@x.io","Premium":"30 days","Expiration":"2030-01-01T00:00:00.000Z")"},
    // Premium seconds become whole days, rounded down.
    {R"({"username":"neo","premium":666666})", R"(,"Username":"neo","Premium":"7 days")"},
    {R"({"username":"neo","premium":86399})", R"(,"Username":"neo","Premium":"0 days")"},
    {R"({"username":"neo","premium":86400})", R"(,"Username":"neo","Premium":"1 days")"},
    {R"({"username":"neo","premium":9223372036854775807})", R"(,"Username":"neo","Premium":"106751991167300 days")"},
    {R"({"username":"neo"})", R"(,"Username":"neo")"},
    {" \r\n\t{\"username\":\"neo\"} \r\n\t", R"(,"Username":"neo")"},  // white space around the document
    {R"({"email":"","premium":true})", R"(,"Email":"","Premium":"0 days")"},  // true decodes as 1 second
    {R"({"username":"a\"b\\c","premium":0})", R"(,"Username":"a\"b\\c","Premium":"0 days")"},
    {R"({"username":"neo","premium":-3,"expiration":""})", R"(,"Username":"neo","Expiration":"")"},
    {R"({"username":"neo","premium":2.5})", R"(,"Username":"neo")"},
    // an error member with code 0 is no error document
    {R"({"error":"x","error_code":0,"username":"neo"})", R"(,"Username":"neo")"},
};

TEST_F(ServiceTest, ValidateAnswersWithTheAccountAndTheGivenId) {
  // The given ID is trimmed of its outer spaces, and its inner escaped quote is kept, giving
  // src\"1.
  settings = vorn_test::settings_with_key(kToken, R"("ID":"  src\"1  ")");
  for (const AnswerCase &c : kAnswers) {
    SCOPED_TRACE(c.account);
    vorn_test::TestIo fresh;
    fresh.on_get(kUserUrl, 200, c.account);
    Outcome o = validate(&fresh);
    EXPECT_EQ(o.code, VORN_OK);
    EXPECT_EQ(o.dst, std::string(R"({"RuntimeType":"REALDEBRID","ID":"src\"1")") + c.members + "}");
    // On success the published result is the same text as the area's envelope.
    EXPECT_EQ(o.result, o.dst);
    EXPECT_EQ(o.error, "");
    ASSERT_EQ(fresh.count(), 1u);
    EXPECT_EQ(fresh.requests()[0].method + " " + fresh.requests()[0].url, "GET " + kUserUrl);
    EXPECT_EQ(fresh.outstanding(), 0u);
  }
}

TEST_F(ServiceTest, ValidateSendsToTheSettingsHost) {
  // The Host setting replaces the default host in the request URL.
  settings = vorn_test::settings_with_key(kToken, R"("Host":"api.example.test")");
  io.on_get(vorn_test::Api(kToken, "api.example.test").user(), 200, R"({"username":"neo"})");
  EXPECT_EQ(validate().code, VORN_OK);
  ASSERT_EQ(io.count(), 1u);
}

TEST_F(ServiceTest, RefusedHostSendsNothing) {
  // Sent, this would hand the token to 127.0.0.1.
  settings = vorn_test::settings_with_key(kToken, R"("Host":"api.example.com@127.0.0.1:8443")");
  // A Host carrying userinfo before '@' is refused with VORN_E_INVALID, and no request is sent.
  Outcome o = validate();
  EXPECT_EQ(o.code, VORN_E_INVALID);
  EXPECT_EQ(o.error, "Host must be a host name with an optional port");
  EXPECT_EQ(o.dst, envelope(o.error));
  EXPECT_EQ(io.count(), 0u);
}

// Builds the generator's words the way validation does, without the address
// term (which is the same for all four words and cancels out under XOR).
uint32_t draw_word() {
  // Two draws make one word: the first is shifted left by 17 and XORed with the second. Four words
  // therefore use eight draws.
  uint32_t r1 = (uint32_t)rand();
  uint32_t r2 = (uint32_t)rand();
  return (r1 << 17) ^ r2;
}

TEST_F(ServiceTest, ValidateGeneratesAnIdFromEightDraws) {
  // The ID has UUID shape, with version digit 4 and variant digit 9. The backreference requires
  // the last three hex digits to repeat the three after the 9, which gives 8+1+3 = 12 digits.
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-9([0-9a-f]{3})-[0-9a-f]{8}[0-9a-f]\\1$");
  io.on_get(kUserUrl, 200, R"({"username":"neo"})");
  // An absent, empty, blank or null ID each leads to a generated one.
  for (const char *extra : {"", R"("ID":"")", R"("ID":" \t ")", R"("ID":null)"}) {
    SCOPED_TRACE(extra);
    settings = vorn_test::settings_with_key(kToken, extra);
    // The same seed is set twice, so the four predicted words and the ninth draw match what
    // validation consumes.
    srand(12345);
    uint32_t v[4];
    for (uint32_t &w : v) w = draw_word();
    uint32_t next = (uint32_t)rand();
    srand(12345);
    Outcome o = validate();
    ASSERT_EQ(o.code, VORN_OK);
    const std::string prefix = R"({"RuntimeType":"REALDEBRID","ID":")";
    ASSERT_EQ(o.dst.rfind(prefix, 0), 0u);
    // 36 characters, the length of one UUID text.
    std::string id = o.dst.substr(prefix.size(), 36);
    EXPECT_EQ(o.dst, prefix + id + R"(","Username":"neo"})");
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    EXPECT_EQ((uint32_t)rand(), next) << "exactly eight numbers are drawn";

    // The fields are read from these positions: the first group is word 0, then the high 16 bits
    // of word 1, the 12 bits after the 4 (word 1's low bits), eight digits of word 3, then the low
    // 16 bits of word 2.
    uint32_t w0 = (uint32_t)std::stoul(id.substr(0, 8), nullptr, 16);
    uint32_t w1hi = (uint32_t)std::stoul(id.substr(9, 4), nullptr, 16);
    uint32_t w1lo = (uint32_t)std::stoul(id.substr(15, 3), nullptr, 16);
    uint32_t w3 = (uint32_t)std::stoul(id.substr(24, 8), nullptr, 16);
    uint32_t w2lo = (uint32_t)std::stoul(id.substr(32, 4), nullptr, 16);
    // XOR with the predicted word leaves only the shared address term, which every other field
    // must then share.
    uint32_t mask = w0 ^ v[0];  // the address term
    EXPECT_EQ(w3 ^ v[3], mask);
    EXPECT_EQ(w1hi, ((v[1] ^ mask) >> 16));
    EXPECT_EQ(w1lo, ((v[1] ^ mask) & 0xfffu));
    EXPECT_EQ(w2lo, ((v[2] ^ mask) & 0xffffu));
  }
}

// Even with a given ID, eight draws are still consumed. A refused account read consumes none.
TEST_F(ServiceTest, ValidateDrawsEvenWithAGivenIdButNotAfterAFailure) {
  io.on_get(kUserUrl, 200, R"({"username":"neo"})");
  settings = vorn_test::settings_with_key(kToken, R"("ID":"mine")");
  srand(99);
  // Skip the eight draws validation makes, so that the ninth is known.
  for (int i = 0; i < 8; i++) rand();
  uint32_t ninth = (uint32_t)rand();
  srand(99);
  ASSERT_EQ(validate().code, VORN_OK);
  EXPECT_EQ((uint32_t)rand(), ninth);

  vorn_test::TestIo refusing;
  refusing.on_get(kUserUrl, 401, service_error("bad_token"));
  srand(99);
  uint32_t first = (uint32_t)rand();
  srand(99);
  ASSERT_EQ(validate(&refusing).code, VORN_E_AUTH);
  // After the 401, rand still yields the first value, so nothing was drawn.
  EXPECT_EQ((uint32_t)rand(), first);
}

// The read convention: status mapping, service error documents inside and
// outside 2xx, answers that are no JSON array or object, and the decoder's
// own refusals.
TEST_F(ServiceTest, ValidateReportsEveryFailureForm) {
  using vorn_test::ok;
  // A 404 with error code 38 gets no description suffix. An error document fails even under 200.
  // Scalars, null, empty bodies and trailing text are not JSON. Of the transport text, only its
  // first line is kept, trimmed.
  const std::vector<FailCase> cases = {
      {ok(401, R"({"error":"x","error_code":8})"), VORN_E_AUTH,
       "user: x (error_code 8, HTTP 401) — Bad token"},
      {ok(401, "<html>nope</html>"), VORN_E_AUTH, "user answered HTTP 401"},
      {ok(403, R"({"error":"locked","error_code":14})"), VORN_E_AUTH,
       "user: locked (error_code 14, HTTP 403) — Account locked"},
      {ok(404, ""), VORN_E_NOT_FOUND, "user answered HTTP 404"},
      {ok(404, R"({"error":"gone","error_code":38})"), VORN_E_NOT_FOUND, "user: gone (error_code 38, HTTP 404)"},
      {ok(429, R"({"error":"slow","error_code":34})"), VORN_E_RATE_LIMITED,
       "user: slow (error_code 34, HTTP 429) — Too many requests"},
      {ok(429, "busy"), VORN_E_RATE_LIMITED, "user answered HTTP 429"},
      {ok(503, "<html>down</html>"), VORN_E_TRANSPORT, "user answered HTTP 503"},
      {ok(503, R"({"error":"maint","error_code":25})"), VORN_E_TRANSPORT,
       "user: maint (error_code 25, HTTP 503) — Service unavailable"},
      {ok(418, "{}"), VORN_E_FAILED, "user answered HTTP 418"},
      {ok(200, service_error("bad_token")), VORN_E_FAILED,
       "user: bad_token (error_code 8, HTTP 200) — Bad token"},
      {ok(200, R"("neo")"), VORN_E_FAILED, "user did not return JSON"},
      {ok(200, "42"), VORN_E_FAILED, "user did not return JSON"},
      {ok(200, "null"), VORN_E_FAILED, "user did not return JSON"},
      {ok(200, ""), VORN_E_FAILED, "user did not return JSON"},
      {ok(200, "<html>"), VORN_E_FAILED, "user did not return JSON"},
      {ok(200, R"({"username":"neo"} x)"), VORN_E_FAILED, "user did not return JSON"},  // nothing may follow
      {ok(200, R"({"username":"neo"}{})"), VORN_E_FAILED, "user did not return JSON"},
      {ok(200, "{}"), VORN_E_FAILED, "user carries no username"},
      {ok(200, "[]"), VORN_E_FAILED, "user is not a JSON object"},
      {vorn_test::fail("\r\n  connection reset\r\nmore"), VORN_E_TRANSPORT,
       "GET " + kApi.shown("/user") + ": connection reset"},
  };
  // Each case must make exactly the one GET and release every transport text.
  expect_failures("GET", kUserUrl, cases, [this](vorn_test::TestIo *via) { return validate(via); });
}

}  // namespace
