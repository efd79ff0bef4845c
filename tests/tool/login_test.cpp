// login_test.cpp - the device flow's requests and how their answers read, and
// when the stored login is refreshed, driven through the recording transport.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>

#include "account/credentials.h"
#include "account/oauth.h"
#include "account/stored_login.h"
#include "session/context.h"
#include "test_io.h"
#include "tool_support.h"

namespace {

using vorn_cli::Credentials;
using vorn_cli::Result;
using vorn_test::Reply;
using vorn_test::TestIo;

const std::string kHost = "api.example";
// The OAuth base is built from kHost, so every expected URL changes with it.
const std::string kOAuth = "https://" + kHost + "/oauth/v2";
const std::string kForm = "application/x-www-form-urlencoded";

// Every test proves each text the transport handed out came back through its free.
class DeviceFlow : public testing::Test {
 protected:
  // Installing vorn_redact as the base redactor is what turns the device code into *** in
  // transport errors below.
  void SetUp() override { vorn_cli::set_base_redactor(vorn_redact); }
  void TearDown() override { EXPECT_TRUE(io.all_returned()); }
  TestIo io;
  // table is built from io, so io must stay declared first.
  vorn_io table = io.table();
};

TEST_F(DeviceFlow, CodeRequestAndItsNumbers) {
  const std::string url = kOAuth + "/device/code?client_id=X245A4XAIBGVM&new_credentials=yes";
  const struct {
    std::string numbers;
    double interval_s, expires_in_s;
  } cases[] = {
      {"", 5, 1800},
      {R"(,"interval":0.2,"expires_in":-1)", 1, 0},
      {R"(,"interval":500,"expires_in":99999)", 60, 3600},
      {R"(,"interval":"7","expires_in":600)", 5, 600},
  };
  for (const auto &c : cases) {
    io.on_get(url, 200, R"({"device_code":"D","user_code":"U","verification_url":"https://v.example")" +
                            c.numbers + "}");
    vorn_cli::DeviceCode dc;
    Result r = vorn_cli::request_device_code(&table, kHost, dc);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(dc.device_code + dc.user_code + dc.verification_url, "DUhttps://v.example");
    EXPECT_EQ(dc.interval_s, c.interval_s) << c.numbers;
    EXPECT_EQ(dc.expires_in_s, c.expires_in_s) << c.numbers;
  }
  EXPECT_EQ(io.requests().back().method, "GET");
}

// An OAuth endpoint's client error is the service refusing (a code not yet
// authorized, a spent grant); a 429 only asks to wait.
TEST_F(DeviceFlow, AnswersRead) {
  // what is the endpoint path without its leading slash. Reading the cases in order: a JSON client
  // error maps to VORN_E_AUTH with its error and any error_code; a non-JSON 404 says refused; 429
  // maps to VORN_E_RATE_LIMITED; 503 maps to VORN_E_TRANSPORT; a 200 that is not an object, or
  // lacks a member, maps to VORN_E_FAILED.
  const std::string what = "oauth/v2/device/credentials";
  const struct {
    Reply reply;
    int32_t code;
    std::string error;
  } cases[] = {
      {vorn_test::ok(200, R"({"client_id":"C","client_secret":"S"})"), VORN_OK, ""},
      {vorn_test::ok(403, R"({"error":"authorization_pending"})"), VORN_E_AUTH,
       what + ": authorization_pending (HTTP 403)"},
      {vorn_test::ok(400, R"({"error":"invalid_client","error_code":2})"), VORN_E_AUTH,
       what + ": invalid_client (error_code 2, HTTP 400)"},
      {vorn_test::ok(404, "<html>"), VORN_E_AUTH, what + ": refused (HTTP 404)"},
      {vorn_test::ok(429, R"({"error":"too_many_requests","error_code":34})"), VORN_E_RATE_LIMITED,
       what + ": too_many_requests (error_code 34, HTTP 429)"},
      {vorn_test::ok(503, ""), VORN_E_TRANSPORT, what + ": refused (HTTP 503)"},
      {vorn_test::ok(200, "[]"), VORN_E_FAILED, what + ": the answer is not a JSON object (HTTP 200)"},
      {vorn_test::ok(200, R"({"client_id":"C"})"), VORN_E_FAILED, what + ": the answer lacks a member it must have"},
      {vorn_test::fail("connection refused"), VORN_E_TRANSPORT,
       "GET " + kOAuth + "/device/credentials?client_id=X245A4XAIBGVM&code=***: connection refused"},
  };
  // The device code D+1 travels percent-encoded as D%2B1.
  const std::string url = kOAuth + "/device/credentials?client_id=X245A4XAIBGVM&code=D%2B1";
  for (const auto &c : cases) {
    io.on("GET", url, c.reply);
    std::string id, secret;
    Result r = vorn_cli::poll_device_credentials(&table, kHost, "D+1", id, secret);
    EXPECT_EQ(r.code, c.code) << c.error;
    EXPECT_EQ(r.error, c.error);
  }
}

TEST_F(DeviceFlow, TokenRequest) {
  io.on_post(kOAuth + "/token", 200, R"({"access_token":"A","refresh_token":"R","expires_in":1e300})");
  vorn_cli::TokenSet t;
  // The secret S+/ must appear form-encoded as S%2B%2F, and the grant type is encoded the same
  // way.
  ASSERT_TRUE(vorn_cli::request_tokens(&table, kHost, "C", "S+/", "D", t).ok());
  const vorn_test::Request sent = io.requests().back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.content_type, kForm);
  EXPECT_EQ(sent.body,
            "client_id=C&client_secret=S%2B%2F&code=D&grant_type=http%3A%2F%2Foauth.net%2Fgrant_type%2Fdevice%2F1.0");
  EXPECT_EQ(t.access_token + t.refresh_token, "AR");
  // An expires_in of 1e300 becomes kMaxTokenLifetimeS instead of overflowing.
  EXPECT_EQ(t.expires_in_s, vorn_cli::kMaxTokenLifetimeS);  // capped: no overflow
  EXPECT_TRUE(vorn_cli::check_access_token(t).ok());
  // 256 bytes is one past the 255 that check_access_token allows.
  t.access_token.assign(256, 'a');
  EXPECT_EQ(vorn_cli::check_access_token(t).error,
            "its access token is 256 bytes long, more than the 255 the plug-in takes");
}

// The stored login in a folder of the test's own, and what a refresh sends.
class Refresh : public testing::Test {
 protected:
  // Every test starts from a login with an hour left, stored under home through the
  // XDG_CONFIG_HOME set below.
  void SetUp() override { store(stored(3600)); }
  void TearDown() override { EXPECT_TRUE(io.all_returned()); }

  // The client id, secret and refresh token here must match refresh_form, which carries R1 as its
  // code.
  Credentials stored(long long lifetime_s, const std::string &host = kHost) {
    Credentials c;
    c.client_id = "C";
    c.client_secret = "S";
    c.access_token = "OLD";
    c.refresh_token = "R1";
    c.expires_at = static_cast<long long>(std::time(nullptr)) + lifetime_s;
    c.host = host;
    return c;
  }
  // Commits directly after reserving, taking no CredentialsLock.
  void store(const Credentials &c) {
    vorn_cli::PendingCredentials pending;
    ASSERT_TRUE(pending.reserve(home / "config/vorn").ok());
    ASSERT_TRUE(pending.commit(c).ok());
  }
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
  // void.
  Credentials on_disk() {
    Credentials c;
    EXPECT_TRUE(vorn_cli::load_credentials(home / "config/vorn", c).ok());
    return c;
  }
  // Registers the reply for a POST under the token URL followed by ? and refresh_form.
  void answer_refresh(Reply r) { io.on("POST", kOAuth + "/token?" + refresh_form, r); }

  vorn_tool_test::TempDir home;
  // Declared after home so the path exists, and it points the login at home/config/vorn.
  vorn_tool_test::ScopedEnv xdg{"XDG_CONFIG_HOME", home / "config"};
  vorn_tool_test::ScopedEnv no_key{"VORN_API_KEY", std::nullopt};
  const std::string refresh_form =
      "client_id=C&client_secret=S&code=R1&grant_type=http%3A%2F%2Foauth.net%2Fgrant_type%2Fdevice%2F1.0";
  TestIo io;
  vorn_io table = io.table();
  vorn_cli::StoredLogin login;
};

// With an hour left, ensure_fresh sends nothing. With 60 seconds left it sends one refresh, writes
// NEW and R2 with an expiry about now + 3600 (within 60 s), and hands the new token to settings.
TEST_F(Refresh, OnlyATokenAboutToEnd) {
  ASSERT_TRUE(login.load().ok());
  ASSERT_TRUE(login.ensure_fresh(&table).ok());
  EXPECT_EQ(io.count(), 0u);

  store(stored(60));  // ends within five minutes
  answer_refresh(vorn_test::ok(200, R"({"access_token":"NEW","refresh_token":"R2","expires_in":3600})"));
  ASSERT_TRUE(login.load().ok());
  Result r = login.ensure_fresh(&table);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(io.count(), 1u);
  Credentials now = on_disk();
  EXPECT_EQ(now.access_token + " " + now.refresh_token, "NEW R2");
  EXPECT_NEAR(static_cast<double>(now.expires_at), static_cast<double>(std::time(nullptr) + 3600), 60);
  EXPECT_EQ(login.settings().token, "NEW");
}

// Refusals and server errors leave OLD and R1 on disk. An answer with a refresh token but no
// access token stores R2 with an empty access token. An answer with neither leaves the file as it
// was.
TEST_F(Refresh, RefusedOrOddAnswers) {
  const struct {
    Reply reply;
    int32_t code;
    std::string error, access_token, refresh_token;  // what the file holds afterwards
  } cases[] = {
      {vorn_test::ok(400, R"({"error":"invalid_grant","error_code":2})"), VORN_E_AUTH,
       "the service refused to refresh the stored login (oauth/v2/token: invalid_grant (error_code 2, HTTP 400)); "
       "run vorn login",
       "OLD", "R1"},
      {vorn_test::ok(503, ""), VORN_E_TRANSPORT,
       "the stored login could not be refreshed: oauth/v2/token: refused (HTTP 503)", "OLD", "R1"},
      {vorn_test::ok(200, R"({"refresh_token":"R2"})"), VORN_E_FAILED,
       "the service's answer to the refresh was refused: the answer holds no access token; the new refresh token it "
       "gave was stored",
       "", "R2"},
      {vorn_test::ok(200, R"({"expires_in":60})"), VORN_E_FAILED,
       "the service's answer to the refresh was refused: the answer holds no access token; the stored login was left "
       "as it was",
       "OLD", "R1"},
  };
  for (const auto &c : cases) {
    // Re-storing first puts every case back on OLD and R1 with 60 seconds left.
    store(stored(60));
    answer_refresh(c.reply);
    ASSERT_TRUE(login.load().ok());
    Result r = login.ensure_fresh(&table);
    EXPECT_EQ(r.code, c.code) << c.error;
    EXPECT_EQ(r.error, c.error);
    Credentials now = on_disk();
    EXPECT_EQ(now.access_token, c.access_token) << c.error;
    EXPECT_EQ(now.refresh_token, c.refresh_token) << c.error;
  }
}

// Another vorn process may have refreshed, removed or replaced the login
// while this one ran: its file decides, and nothing is sent for a login that
// is no longer this run's.
TEST_F(Refresh, TheFileAsItIsNow) {
  // renew_refused rereads the file. Tokens written by another process for the same host are taken
  // without a request. A login for another host gives VORN_E_FAILED. A removed file gives
  // VORN_E_AUTH. The request count stays zero throughout.
  ASSERT_TRUE(login.load().ok());
  Credentials other = stored(3600);
  other.access_token = "THEIRS";
  other.refresh_token = "R9";
  store(other);
  ASSERT_TRUE(login.renew_refused(&table).ok());
  EXPECT_EQ(login.settings().token, "THEIRS");

  store(stored(3600, "other.example"));
  Result r = login.renew_refused(&table);
  EXPECT_EQ(r.code, VORN_E_FAILED);
  EXPECT_EQ(r.error, "the stored login was replaced meanwhile by one for other.example; run the command again");

  std::remove((home / "config/vorn/credentials.json").c_str());
  r = login.renew_refused(&table);
  EXPECT_EQ(r.code, VORN_E_AUTH);
  EXPECT_EQ(r.error, "the stored login was removed meanwhile; run vorn login");
  EXPECT_EQ(io.count(), 0u);
}

// Through a command's context, with the plug-in and the recording transport:
// an operation the service refuses is run once more with the refreshed token,
// unless it had already sent a change to the account.
TEST_F(Refresh, ARefusedOperationIsRepeatedOnlyWhenNothingChanged) {
  const std::string api = "https://" + kHost + "/rest/1.0";
  const std::string bad_token = R"({"error":"bad_token","error_code":8})";
  // The first block counts three requests: the refused validate, the refresh, and the validate
  // repeated with NEW.
  io.on_get(api + "/user?auth_token=OLD", 401, bad_token);
  answer_refresh(vorn_test::ok(200, R"({"access_token":"NEW","refresh_token":"R2","expires_in":3600})"));
  io.on_get(api + "/user?auth_token=NEW", 200,
            R"({"id":1,"username":"u","email":"e@example.invalid","points":0,"locale":"en","avatar":"",)"
            R"("type":"premium","premium":100,"expiration":"2030-01-01T00:00:00.000Z"})");
  vorn_cli::GlobalOptions options;
  const vorn_cli::Plugin plugin = vorn_tool_test::linked_plugin();
  {
    vorn_cli::Context ctx(options, plugin, &table);
    const vorn_io *t = ctx.transport();
    vorn_cli::Outcome r = ctx.call([&](const vorn_cli::Settings &s, char *d, int32_t n) {
      return plugin.table->validate(t, s.json.c_str(), d, n);
    });
    EXPECT_EQ(r.code, VORN_OK) << r.error;
    EXPECT_EQ(io.count(), 3u);
  }

  // Puts OLD back so the add is refused and the refresh hands out NEW2.
  store(stored(3600));
  const std::string magnet = "magnet:?xt=urn:btih:" + std::string(40, 'a');
  io.on_post(api + "/torrents/addMagnet?auth_token=OLD", 401, bad_token);
  answer_refresh(vorn_test::ok(200, R"({"access_token":"NEW2","refresh_token":"R3","expires_in":3600})"));
  vorn_cli::Context ctx(options, plugin, &table);
  const vorn_io *t = ctx.transport();
  const std::string config = R"({"Link":")" + magnet + "\"}";
  // vorn_allow_writes is set to 1 only around the call and back to 0 after it.
  vorn_allow_writes(1);
  vorn_cli::Outcome r = ctx.call([&](const vorn_cli::Settings &s, char *d, int32_t n) {
    return plugin.table->download(t, s.json.c_str(), config.c_str(), d, n);
  });
  vorn_allow_writes(0);
  EXPECT_EQ(r.code, VORN_E_AUTH);
  EXPECT_NE(r.error.find(" (not repeated, since a change had already been sent to the account; the stored login was "
                         "refreshed for the next run)"),
            std::string::npos)
      << r.error;
  EXPECT_EQ(io.count(), 5u);  // the add and the refresh: no second add
  // The refreshed token is stored even though the add was not repeated.
  EXPECT_EQ(on_disk().access_token, "NEW2");
}

// One run talks to one API host: a transport for a second one is a fault of the tool, never a silent reuse.
TEST_F(Refresh, OneTransportForOneHost) {
  // transport() with no host gives this run's transport. The same origin spelled differently
  // returns the same pointer. A different host throws, and so does a login transport for the same
  // host.
  vorn_cli::GlobalOptions options;
  vorn_cli::Context ctx(options, vorn_tool_test::linked_plugin(), &table);
  const vorn_io *t = ctx.transport();
  EXPECT_EQ(ctx.transport("API.example:443"), t);
  EXPECT_THROW(ctx.transport("other.example"), std::logic_error);
  EXPECT_THROW(ctx.login_transport(kHost), std::logic_error);  // another redaction
}

}  // namespace
