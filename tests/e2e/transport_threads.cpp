// The tool's HTTPS transport against the stand-in: many threads at once, the
// removal verb, the torrent hook, pacing, retries after 429 and failures.
// The same program runs under ThreadSanitizer (e2e_transport_tsan).
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "transport/curl_io.h"
#include "exchange.h"
#include "urls.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string e2e_dir() {
  const char *d = std::getenv("E2E_DIR");
  return d ? d : "";
}

std::string host() {
  std::ifstream f(e2e_dir() + "/port");
  std::string port;
  f >> port;
  return "127.0.0.1:" + port;
}

std::string base_url() { return "https://" + host(); }

// A token no other run has used, so the stand-in's log shows only this test's requests.
std::string fresh_token(const std::string &prefix) {
  static std::mt19937_64 rng{std::random_device{}()};
  static std::mutex m;
  std::lock_guard<std::mutex> g(m);
  return prefix + "-" + std::to_string(rng());
}

// The stand-in's log lines of the requests that carried the token.
std::vector<std::string> logged(const std::string &token) {
  std::ifstream f(e2e_dir() + "/requests.jsonl");
  std::vector<std::string> out;
  const std::string mark = "\"token\": \"" + token + "\"";
  for (std::string line; std::getline(f, line);)
    if (line.find(mark) != std::string::npos) out.push_back(line);
  return out;
}

std::string field(const std::string &line, const std::string &name) {
  const std::string key = "\"" + name + "\": ";
  size_t at = line.find(key);
  if (at == std::string::npos) return std::string();
  at += key.size();
  if (line[at] == '"') return line.substr(at + 1, line.find('"', at + 1) - at - 1);
  return line.substr(at, line.find_first_of(",}", at) - at);
}

using Reply = vorn_test::Exchange;

Reply get(const vorn_io *io, const std::string &url) { return vorn_test::get(io, url.c_str()); }

Reply post(const vorn_io *io, const std::string &url, const std::string &body) {
  return vorn_test::post(io, url.c_str(), body.c_str(), "application/x-www-form-urlencoded");
}

vorn_cli::CurlSettings settings() {
  vorn_cli::CurlSettings s;
  s.cacert = e2e_dir() + "/ca.pem";
  s.api_host = host();
  return s;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class Transport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK); }
  static void TearDownTestSuite() { curl_global_cleanup(); }
};

TEST_F(Transport, ServesManyThreadsAtOnce) {
  vorn_cli::CurlSettings s = settings();
  s.pace_burst = 4;  // a small bucket, so the threads really contend for it
  s.pace_per_second = 400;
  std::atomic<int> hooked{0};
  s.torrent_to_magnet = [&hooked](const char *, size_t, std::string &magnet) {
    ++hooked;
    magnet = "magnet:?xt=urn:btih:fake";
    return vorn_cli::TorrentAnswer::kMagnet;
  };
  vorn_cli::CurlTransport t(s);
  const std::string base = base_url();
  const std::string tag = fresh_token("threads");
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      const std::string tok = tag + "-" + std::to_string(i);
      for (int k = 0; k < 4; ++k) {
        Reply user = get(t.io(), vorn_test::Api(tok, host()).user());
        Reply magnet = get(t.io(), base + "/links/threads/magnet-redirect");
        Reply page = get(t.io(), base + "/links/threads/page");
        Reply gone = get(t.io(), vorn_test::Api(tok, host()).remove("NOPE" + std::to_string(k)));
        if (user.rc == 0 && user.status == 200 && user.body.find("\"e2e-user\"") != std::string::npos &&
            magnet.rc == 0 && magnet.body.rfind("magnet:?xt=urn:btih:", 0) == 0 && gone.rc == 0 &&
            gone.status == 404 && page.rc == 0 && page.body == "magnet:?xt=urn:btih:fake")
          ++good;
      }
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(good.load(), 32);
  EXPECT_EQ(hooked.load(), 32);  // only the page: never the API, never a magnet redirect
  // Every API request went out once, and each thread's exchanges reuse a
  // kept-alive connection: never more than one per thread.
  std::set<std::string> conns;
  size_t requests = 0;
  for (int i = 0; i < 8; ++i) {
    for (const std::string &line : logged(tag + "-" + std::to_string(i))) {
      std::string conn = field(line, "conn");
      EXPECT_FALSE(conn.empty()) << line;
      conns.insert(conn);
      ++requests;
    }
  }
  EXPECT_EQ(requests, 64u);  // 8 threads, 4 rounds, 2 requests with the token each
  EXPECT_LE(conns.size(), 8u);
}

// Handshakes on many threads at once: every closing answer makes the handle
// that took it connect (and shake hands) again for its next exchange.
TEST_F(Transport, ReconnectsFromManyThreadsAtOnce) {
  vorn_cli::CurlSettings s = settings();
  s.pace_per_second = 400;
  vorn_cli::CurlTransport t(s);
  const std::string base = base_url();
  const std::string tok = fresh_token("reconnect");
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 4; ++k) {
        Reply closed = get(t.io(), base + "/links/reconnect/close");  // the next exchange connects again
        Reply user = get(t.io(), vorn_test::Api(tok, host()).user());
        if (closed.rc == 0 && closed.body == "closed" && user.rc == 0 && user.status == 200) ++good;
      }
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(good.load(), 32);
}

TEST_F(Transport, RemovalGoesOutAsDeleteOnlyOnTheApiHost) {
  struct Case {
    std::string api_host;
    std::string path;
    std::string method;
    int32_t status;
  };
  const Case cases[] = {
      {host(), "/torrents/delete/SHOW1", "DELETE", 204},
      {"127.0.0.1:1", "/torrents/delete/SHOW1", "GET", 405},     // another API host: left alone
      {host(), "/torrents/delete/SHOW1/x", "GET", 404},          // not the removal path
      {host(), "/torrents/info/SHOW1", "GET", 200},
  };
  for (const Case &c : cases) {
    vorn_cli::CurlSettings s = settings();
    s.api_host = c.api_host;
    vorn_cli::CurlTransport t(s);
    const std::string tok = fresh_token("removal");
    Reply r = get(t.io(), vorn_test::Api(tok, host()).url(c.path));
    EXPECT_EQ(r.rc, 0) << c.path << ": " << r.error;
    EXPECT_EQ(r.status, c.status) << c.api_host << c.path << ": " << r.body;
    std::vector<std::string> lines = logged(tok);
    ASSERT_EQ(lines.size(), 1u) << c.path;
    EXPECT_EQ(field(lines[0], "method"), c.method) << c.api_host << c.path;
  }
}

TEST_F(Transport, TorrentAnswersOffTheApiHostGoThroughTheHook) {
  using vorn_cli::TorrentAnswer;
  struct Case {
    std::string url;
    TorrentAnswer verdict;  // what the fake hook answers
    bool called;            // whether the hook is consulted at all
    std::string body_start;
  };
  const std::string base = base_url();
  const std::string tok = fresh_token("hook");
  const Case cases[] = {
      {base + "/links/hook/page", TorrentAnswer::kMagnet, true, "magnet:?xt=urn:btih:fake"},
      {base + "/links/hook/page", TorrentAnswer::kAsIs, true, "<html>"},
      {base + "/links/hook/page", TorrentAnswer::kRefused, true, ""},  // no body: the exchange fails
      {base + "/links/hook/magnet-redirect", TorrentAnswer::kMagnet, false, "magnet:?xt=urn:btih:0123"},
      {vorn_test::Api(tok, host()).user(), TorrentAnswer::kMagnet, false, "{"},  // the API is never converted
  };
  for (const Case &c : cases) {
    vorn_cli::CurlSettings s = settings();
    int calls = 0;
    std::string seen;
    s.torrent_to_magnet = [&](const char *data, size_t len, std::string &out) {
      ++calls;
      seen.assign(data, len);
      out = c.verdict == TorrentAnswer::kRefused ? "a v2-only torrent" : "magnet:?xt=urn:btih:fake&dn=x";
      return c.verdict;
    };
    vorn_cli::CurlTransport t(s);
    Reply r = get(t.io(), c.url);
    EXPECT_EQ(calls, c.called ? 1 : 0) << c.url;
    if (c.called) {
      EXPECT_EQ(seen.rfind("<html>", 0), 0u) << seen;  // the whole answer, as it came
    }
    if (c.verdict == TorrentAnswer::kRefused) {
      EXPECT_NE(r.rc, 0) << c.url;
      EXPECT_FALSE(r.had_body);
      EXPECT_EQ(r.error, "the torrent file cannot be added: a v2-only torrent");
      EXPECT_EQ(t.refused_torrent(), "a v2-only torrent");
      continue;
    }
    EXPECT_EQ(t.refused_torrent(), "");
    EXPECT_EQ(r.rc, 0) << c.url << ": " << r.error;
    EXPECT_EQ(r.status, c.url.find("magnet-redirect") == std::string::npos ? 200 : 302) << c.url;
    EXPECT_EQ(r.body.rfind(c.body_start, 0), 0u) << c.url << ": " << r.body;
  }
}

// Handles share libcurl's DNS cache and nothing else: TLS sessions shared
// between handles raced inside libcurl with OpenSSL 3. What libcurl locks in
// the share while a handle connects and shakes hands is what it shares.
TEST_F(Transport, HandlesShareOnlyTheDnsCache) {
  vorn_cli::CurlTransport t(settings());
  for (int k = 0; k < 2; ++k) {  // the second connection would resume a shared TLS session
    Reply r = get(t.io(), base_url() + "/links/share/close");
    ASSERT_EQ(r.rc, 0) << r.error;
  }
  const unsigned locked = t.shared_data_locked();
  EXPECT_NE(locked & (1u << CURL_LOCK_DATA_DNS), 0u) << locked;
  for (curl_lock_data kind : {CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_COOKIE,
                              CURL_LOCK_DATA_PSL, CURL_LOCK_DATA_HSTS})
    EXPECT_EQ(locked & (1u << kind), 0u) << "libcurl locked shared data of kind " << kind;
}

TEST_F(Transport, PacingIsSharedByThreadsAndOnlyForTheApi) {
  vorn_cli::CurlSettings s = settings();
  s.pace_burst = 2;
  s.pace_per_second = 10;
  vorn_cli::CurlTransport t(s);
  const std::string base = base_url();
  const std::string tok = fresh_token("paced");
  std::atomic<int> good{0};
  Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 3; ++k)
        if (get(t.io(), vorn_test::Api(tok, host()).user()).status == 200) ++good;
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(good.load(), 12);
  EXPECT_GE(seconds_since(start), 0.95);  // 2 at once, then 10 more at 10 a second

  s.pace_burst = 1;
  s.pace_per_second = 0.5;  // would take 10 s for 6 requests if links were paced
  vorn_cli::CurlTransport slow(s);
  start = Clock::now();
  for (int k = 0; k < 6; ++k) EXPECT_EQ(get(slow.io(), base + "/links/paced/page").status, 200);
  EXPECT_LT(seconds_since(start), 8.0);
}

TEST_F(Transport, OnlyAnswersOf429AreRetried) {
  struct Case {
    std::string prefix;
    bool retry;
    bool post;
    int32_t status;
    size_t sent;
  };
  const Case cases[] = {
      {"flood", true, false, 429, 4},  // the first try and three retries, each after Retry-After: 1
      {"flood", false, false, 429, 1},
      {"flood", true, true, 429, 4},   // a refused POST did not reach the service: safe to repeat
      {"tok", true, true, 503, 1},     // an error of the service is final
  };
  for (const Case &c : cases) {
    vorn_cli::CurlSettings s = settings();
    s.retry = c.retry;
    vorn_cli::CurlTransport t(s);
    const std::string tok = fresh_token(c.prefix);
    const vorn_test::Api api(tok, host());
    Reply r = c.post ? post(t.io(), api.url("/unrestrict/link"), "link=https%3A%2F%2Fnowhere")
                     : get(t.io(), api.user());
    EXPECT_EQ(r.rc, 0) << r.error;
    EXPECT_EQ(r.status, c.status) << c.prefix;
    EXPECT_NE(r.body.find("\"error\""), std::string::npos) << r.body;
    EXPECT_EQ(logged(tok).size(), c.sent) << c.prefix << (c.post ? " POST" : " GET");
  }
}

TEST_F(Transport, FailureCarriesOneErrorAndNoBody) {
  vorn_cli::CurlSettings s = settings();
  s.total_timeout_s = 2;
  vorn_cli::CurlTransport t(s);
  const std::string base = base_url();
  struct Case {
    std::string url;
    std::string error_start;
  };
  const Case cases[] = {
      {"https://127.0.0.1:1/", "curl: "},                     // nothing listens there
      {base + "/links/x/hop/6", "more than 5 redirects"},     // one redirect too many
      {"ftp://127.0.0.1/file", "curl: "},                     // only http and https
      {base + "/links/x/ftp-redirect", "redirect to a location that is neither http nor https"},
      {base + "/links/x/endless", "answer larger than 64 MiB"},
      {base + "/links/x/slow/5", "timed out: no complete answer within 2 s"},  // one deadline for every hop
  };
  for (const Case &c : cases) {
    Clock::time_point start = Clock::now();
    Reply r = get(t.io(), c.url);
    EXPECT_NE(r.rc, 0) << c.url;
    EXPECT_FALSE(r.had_body) << c.url;
    EXPECT_EQ(r.error.rfind(c.error_start, 0), 0u) << c.url << ": " << r.error;
    EXPECT_LT(seconds_since(start), 5.0) << c.url;
  }
}

}  // namespace
