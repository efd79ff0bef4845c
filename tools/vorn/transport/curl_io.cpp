// curl_io.cpp - HTTPS exchanges for the plug-in's transport table.
//
// An exchange borrows an idle easy handle (or makes one) and gives it back
// when it ends, so no handle is ever used by two threads at once and the
// connection a handle keeps alive serves the next exchange: a run that makes
// five requests opens one connection. Handles share only the DNS cache; TLS
// sessions stay with their handle, because sharing them raced inside libcurl
// with OpenSSL 3. Redirects are followed here rather than by libcurl, so that
// a redirect to a magnet link can be handed back as the answer and one
// deadline covers every hop.
#include "transport/curl_io.h"

#include <curl/curl.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/version.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

using Clock = std::chrono::steady_clock;
// libcurl measures a time-out on a clock of its own, in whole milliseconds: it
// may end a hop given the time left a moment before the deadline by ours.
constexpr std::chrono::milliseconds kClockSlack{20};

struct CurlTransport::State {
  CURLSH *share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
  std::atomic<unsigned> locked_kinds{0};  // a bit for each CURL_LOCK_DATA_* libcurl has locked
  std::mutex print;  // keeps verbose lines of concurrent exchanges whole

  std::mutex refusal;
  std::string refused_torrent;  // why the last torrent answer was refused

  std::mutex pool;
  std::vector<CURL *> idle;  // handles between exchanges, each with its open connections

  std::mutex pace;
  double tokens = 0;  // requests that may go out at once; negative while callers wait
  Clock::time_point refilled;
};

namespace {

const char kUserAgent[] = VORN_USER_AGENT;
const char kSystemCaPath[] = "/etc/ssl/certs";
const char kApiRoot[] = "/rest/1.0/";
const char kOAuthRoot[] = "/oauth/v2/";  // the login's requests, on the same host and under the same limit
const char kRemovalPath[] = "/rest/1.0/torrents/delete/";

void share_lock(CURL *, curl_lock_data data, curl_lock_access, void *user) {
  CurlTransport::State *s = static_cast<CurlTransport::State *>(user);
  s->locks[data].lock();
  s->locked_kinds.fetch_or(1u << data, std::memory_order_relaxed);
}

void share_unlock(CURL *, curl_lock_data data, void *user) {
  static_cast<CurlTransport::State *>(user)->locks[data].unlock();
}

struct FreeDeleter {
  void operator()(char *p) const { std::free(p); }
};
using MallocText = std::unique_ptr<char, FreeDeleter>;

// A NUL-terminated copy in memory from malloc, as the plug-in releases it.
char *malloc_copy(const char *data, size_t n) {
  char *p = static_cast<char *>(std::malloc(n + 1));
  if (!p) return nullptr;
  std::memcpy(p, data, n);
  p[n] = '\0';
  return p;
}

// The answer body, written straight into one block from malloc that is
// handed to the plug-in as it is, so the transport holds one copy of it.
class Body {
 public:
  size_t size() const { return len_; }
  const char *data() const { return data_.get(); }

  bool append(const char *p, size_t n) {
    if (len_ + n + 1 > cap_) {
      size_t want = std::max({len_ + n + 1, cap_ * 2, size_t{16384}});
      want = std::min(want, std::max(len_ + n + 1, kMaxBody + 1));
      char *grown = static_cast<char *>(std::realloc(data_.get(), want));
      if (!grown) return false;
      data_.release();
      data_.reset(grown);
      cap_ = want;
    }
    std::memcpy(data_.get() + len_, p, n);
    len_ += n;
    return true;
  }

  // The body, NUL-terminated; NULL only when memory runs out.
  MallocText take() {
    if (!data_) return MallocText(malloc_copy("", 0));
    data_.get()[len_] = '\0';
    if (cap_ > len_ + 1) {
      // Give the unused room back before the plug-in makes its own copy.
      char *fitted = static_cast<char *>(std::realloc(data_.get(), len_ + 1));
      if (fitted) {
        data_.release();
        data_.reset(fitted);
      }
    }
    cap_ = len_ = 0;
    return std::move(data_);
  }

 private:
  MallocText data_;
  size_t len_ = 0;
  size_t cap_ = 0;
};

// What one request/answer round trip collected.
struct Answer {
  Body body;
  std::string location;     // Location header of the last response seen
  std::string retry_after;  // Retry-After header of the last response seen
  bool too_big = false;
  bool no_memory = false;
};

size_t on_body(char *data, size_t size, size_t count, void *user) {
  Answer *a = static_cast<Answer *>(user);
  size_t n = size * count;
  if (a->body.size() + n > kMaxBody) {
    a->too_big = true;
    return 0;
  }
  if (!a->body.append(data, n)) {
    a->no_memory = true;
    return 0;
  }
  return n;
}

size_t on_header(char *data, size_t size, size_t count, void *user) {
  Answer *a = static_cast<Answer *>(user);
  size_t n = size * count;
  try {
    std::string line(data, n);
    if (starts_with_nocase(line, "HTTP/")) {
      a->location.clear();  // a new response (after 100 Continue, say) starts over
      a->retry_after.clear();
    } else if (starts_with_nocase(line, "location:")) {
      a->location = trimmed(line.substr(9));
    } else if (starts_with_nocase(line, "retry-after:")) {
      a->retry_after = trimmed(line.substr(12));
    }
  } catch (...) {
    a->no_memory = true;
    return 0;
  }
  return n;
}

// The seconds a Retry-After value asks to wait, in either of its forms: a
// number of seconds (any number of digits: a longer one asks for more, never
// for less) or an HTTP-date (the time left until then; 0 once it has passed).
// -1 for no value, or a value of neither form.
double retry_after_seconds(const std::string &value) {
  if (value.empty()) return -1;
  if (value.find_first_not_of("0123456789") == std::string::npos) return std::strtod(value.c_str(), nullptr);
  time_t at = curl_getdate(value.c_str(), nullptr);
  if (at == -1) return -1;
  double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return std::max(0.0, static_cast<double>(at) - now);
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The outcome handed back to the plug-in.
struct Delivery {
  bool ok = false;
  long status = 0;
  MallocText body;
  size_t len = 0;
  std::string error;
  double retry_after_s = -1;  // what the answer's Retry-After asks for; -1 for nothing usable
  bool magnet_redirect = false;
};

Delivery undelivered(std::string text) {
  Delivery r;
  r.error = std::move(text);
  return r;
}

Delivery delivered(long status, MallocText body, size_t len) {
  Delivery r;
  r.ok = body != nullptr;
  r.status = status;
  r.body = std::move(body);
  r.len = len;
  if (!r.body) r.error = "out of memory";
  return r;
}

void say(const CurlTransport &t, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void say(const CurlTransport &t, const char *fmt, ...) {
  if (!t.settings().verbose) return;
  char line[2600];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  // Lines quote URLs and Location headers from servers: escaped, and
  // credentials in third-party links masked.
  std::string safe = safe_to_show(line);
  std::lock_guard<std::mutex> g(t.state()->print);
  std::fprintf(stderr, "%s\n", safe.c_str());
}

// libcurl calls it often while an exchange runs, and at once after a signal.
int on_progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const CurlSettings *>(user)->cancelled() ? 1 : 0;
}

std::string shown(const CurlTransport &t, const std::string &url) {
  const CurlSettings &s = t.settings();
  if (!s.redact) return "<url hidden>";
  const char *r = s.redact(url.c_str());
  return r ? r : "";
}

// An easy handle for one exchange: an idle one when there is one, else a new
// one; it goes back to the idle ones (with its connections) afterwards.
class Lease {
 public:
  explicit Lease(CurlTransport::State &s) : s_(s) {
    {
      std::lock_guard<std::mutex> g(s_.pool);
      if (!s_.idle.empty()) {
        h_ = s_.idle.back();
        s_.idle.pop_back();
      }
    }
    if (!h_) h_ = curl_easy_init();
  }
  ~Lease() {
    if (!h_) return;
    curl_easy_setopt(h_, CURLOPT_ERRORBUFFER, static_cast<char *>(nullptr));
    try {
      std::lock_guard<std::mutex> g(s_.pool);
      s_.idle.push_back(h_);
    } catch (...) {
      curl_easy_cleanup(h_);
    }
  }
  Lease(const Lease &) = delete;
  Lease &operator=(const Lease &) = delete;
  CURL *get() const { return h_; }

 private:
  CurlTransport::State &s_;
  CURL *h_ = nullptr;
};

// One request and its redirects, under one deadline.
class Exchange {
 public:
  Exchange(const CurlTransport &t, std::string method, const std::string &url, const char *body,
           const char *content_type, const char *note)
      : t_(t), method_(std::move(method)), url_(url), body_(body ? body : ""),
        content_type_(content_type ? content_type : ""), note_(note) {}

  Delivery run() {
    Lease lease(*t_.state());
    CURL *h = lease.get();
    if (!h) return undelivered("curl: cannot start a transfer");
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> headers(nullptr, curl_slist_free_all);
    if (method_ == "POST") {
      std::string ct = "Content-Type: " + content_type_;
      curl_slist *list = curl_slist_append(nullptr, ct.c_str());
      curl_slist *more = list ? curl_slist_append(list, "Expect:") : nullptr;  // no 100-continue round trip
      if (!more) {
        curl_slist_free_all(list);
        return undelivered("out of memory");
      }
      headers.reset(more);
    }
    char errbuf[CURL_ERROR_SIZE];
    configure(h, errbuf);

    const long limit_ms = t_.settings().total_timeout_s * 1000;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    std::string current = url_;
    std::string method = method_;
    for (int hop = 0;; ++hop) {
      long left_ms = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left_ms <= 0) return timed_out();
      Answer a;
      errbuf[0] = '\0';
      set_request(h, current, method, headers.get(), left_ms);
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &a);
      curl_easy_setopt(h, CURLOPT_HEADERDATA, &a);
      say(t_, "> %s %s%s", method.c_str(), shown(t_, current).c_str(), hop == 0 && note_ ? note_ : "");

      CURLcode rc = curl_easy_perform(h);
      if (rc != CURLE_OK) {
        if (rc == CURLE_OPERATION_TIMEDOUT && Clock::now() + kClockSlack >= deadline) return timed_out();
        std::string why = a.too_big                        ? "answer larger than 64 MiB"
                          : a.no_memory                    ? "out of memory"
                          : rc == CURLE_ABORTED_BY_CALLBACK ? "interrupted"
                                        : std::string("curl: ") + (errbuf[0] ? errbuf : curl_easy_strerror(rc));
        say(t_, "< failed: %s", why.c_str());
        return undelivered(why);
      }
      long status = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      if (!is_redirect(status) || a.location.empty()) {
        say(t_, "< %ld, %zu bytes", status, a.body.size());
        size_t len = a.body.size();
        Delivery r = delivered(status, a.body.take(), len);
        r.retry_after_s = retry_after_seconds(a.retry_after);
        return r;
      }
      if (starts_with_nocase(a.location, "magnet:")) {
        say(t_, "< %ld, redirect to a magnet link, handed back as the answer", status);
        Delivery r = delivered(status, MallocText(malloc_copy(a.location.data(), a.location.size())),
                           a.location.size());
        r.magnet_redirect = true;
        return r;
      }
      char *next = nullptr;
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
      if (!next) {
        say(t_, "< %ld, %zu bytes (redirect to %s: not a usable target)", status, a.body.size(),
            shown(t_, a.location).c_str());
        size_t len = a.body.size();
        return delivered(status, a.body.take(), len);
      }
      std::string target = next;
      if (target.find("://") == std::string::npos) {  // libcurl could not resolve it
        say(t_, "< %ld, redirect to a location that is not a valid URL: %s", status, shown(t_, target).c_str());
        return undelivered("redirect to a location that is not a valid URL");
      }
      if (!starts_with_nocase(target, "http://") && !starts_with_nocase(target, "https://")) {
        say(t_, "< %ld, redirect to an unsupported scheme: %s", status, shown(t_, target).c_str());
        return undelivered("redirect to a location that is neither http nor https");
      }
      if (hop == kMaxRedirects) {
        say(t_, "< %ld, one redirect too many", status);
        return undelivered("more than 5 redirects");
      }
      say(t_, "< %ld, redirect to %s", status, shown(t_, target).c_str());
      // A POST answered with 301, 302 or 303 continues as a GET, as browsers
      // do; any other method changes only on 303.
      if (status == 303 || (method == "POST" && status != 307 && status != 308)) method = "GET";
      current = std::move(target);
    }
  }

 private:
  Delivery timed_out() {
    std::string why = "timed out: no complete answer within " + std::to_string(t_.settings().total_timeout_s) + " s";
    say(t_, "< failed: %s", why.c_str());
    return undelivered(why);
  }

  // Every option is set again for each exchange, since the handle has served others before.
  void configure(CURL *h, char *errbuf) {
    const CurlSettings &s = t_.settings();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every encoding this libcurl can decode
    set_tls_options(h, s.cacert);
    if (t_.state()->share) curl_easy_setopt(h, CURLOPT_SHARE, t_.state()->share);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, s.cancelled ? 0L : 1L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &s);
  }

  void set_request(CURL *h, const std::string &url, const std::string &method, curl_slist *headers, long left_ms) {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, left_ms);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(left_ms, t_.settings().connect_timeout_s * 1000));
    if (method == "POST") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, static_cast<char *>(nullptr));
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body_.c_str());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
      return;
    }
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, static_cast<char *>(nullptr));
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist *>(nullptr));
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method == "GET" ? static_cast<const char *>(nullptr) : method.c_str());
  }

  const CurlTransport &t_;
  std::string method_;
  std::string url_;
  std::string body_;
  std::string content_type_;
  const char *note_;
};

// True when url is addressed to the service's API: "https://", the API host
// exactly as configured, "/rest/1.0/" or "/oauth/v2/". Other paths on the same host (a test
// server may serve links there) are not the API.
bool on_api_host(const CurlSettings &s, const std::string &url) {
  if (s.api_host.empty()) return false;
  std::string origin = "https://" + s.api_host;
  return starts_with_nocase(url, origin.c_str()) &&
         (url.compare(origin.size(), std::strlen(kApiRoot), kApiRoot) == 0 ||
          url.compare(origin.size(), std::strlen(kOAuthRoot), kOAuthRoot) == 0);
}

// The removal of a transfer: the API host's "/rest/1.0/torrents/delete/<id>".
bool is_removal(const CurlSettings &s, const std::string &url) {
  size_t at = std::strlen("https://") + s.api_host.size();
  if (url.compare(at, std::strlen(kRemovalPath), kRemovalPath) != 0) return false;
  size_t id = at + std::strlen(kRemovalPath);
  size_t end = url.find_first_of("?#", id);
  std::string rest = url.substr(id, end == std::string::npos ? std::string::npos : end - id);
  return !rest.empty() && rest.find('/') == std::string::npos;
}

// Takes one request from the shared bucket; returns how long the caller must wait first.
double pace_wait(const CurlTransport &t) {
  const CurlSettings &s = t.settings();
  if (s.pace_per_second <= 0) return 0;
  CurlTransport::State &st = *t.state();
  std::lock_guard<std::mutex> g(st.pace);
  Clock::time_point now = Clock::now();
  double elapsed = std::chrono::duration<double>(now - st.refilled).count();
  st.tokens = std::min(static_cast<double>(std::max(s.pace_burst, 1)), st.tokens + elapsed * s.pace_per_second);
  st.refilled = now;
  st.tokens -= 1;
  return st.tokens >= 0 ? 0 : -st.tokens / s.pace_per_second;
}

// Sleeps in slices, so that a cancelled run stops waiting at once; false when it was cancelled.
bool sleep_s(const CurlTransport &t, double seconds) {
  const CurlSettings &s = t.settings();
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(std::max(seconds, 0.0)));
  for (;;) {
    if (s.cancelled && s.cancelled()) return false;
    Clock::time_point now = Clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(50)));
  }
}

// Without --verbose, a wait longer than a second is one line on a terminal,
// so that a pause never looks like a hang.
void announce_wait(const CurlTransport &t, double seconds, const std::string &why) {
  const CurlSettings &s = t.settings();
  if (s.verbose || !s.show_waits || seconds <= 1.0) return;
  std::lock_guard<std::mutex> g(t.state()->print);
  std::fprintf(stderr, "vorn: waiting %.0f s %s\n", std::ceil(seconds), why.c_str());
}

// About 1, 2 and 4 seconds for the first, second and third retry, give or take a quarter.
double backoff_s(int attempt) {
  thread_local std::mt19937 rng{std::random_device{}()};
  std::uniform_real_distribution<double> jitter(0.75, 1.25);
  return static_cast<double>(1 << attempt) * jitter(rng);
}

// One call of the plug-in: pacing, the exchange, and its retries after 429.
Delivery transfer(const CurlTransport &t, const char *method, const std::string &url, const char *body,
                const char *content_type) {
  const CurlSettings &s = t.settings();
  const bool api = on_api_host(s, url);
  std::string verb = method;
  const char *note = nullptr;
  if (verb == "GET" && api && is_removal(s, url)) {
    verb = "DELETE";
    note = " (the plug-in's GET of a removal, sent as the documented DELETE)";
  }
  for (int attempt = 0;; ++attempt) {
    if (api) {
      double wait = pace_wait(t);
      if (wait > 0) {
        say(t, "... waiting %.2f s to stay under the service's rate limit", wait);
        announce_wait(t, wait, "to stay under the service's rate limit");
        if (!sleep_s(t, wait)) return undelivered("interrupted");
      }
    }
    Delivery r = Exchange(t, verb, url, body, content_type, note).run();
    if (!r.ok || r.status != 429 || !s.retry || attempt == kMaxRetries) return r;
    double wait;
    if (r.retry_after_s > static_cast<double>(kMaxRetryAfterS)) {
      say(t, "... not retried: Retry-After asks for %.0f s, more than %ld", r.retry_after_s, kMaxRetryAfterS);
      return r;
    }
    if (r.retry_after_s >= 0) {
      wait = r.retry_after_s;
      say(t, "... waiting %.2f s as Retry-After asks, then retry %d of %d", wait, attempt + 1, kMaxRetries);
    } else {
      wait = backoff_s(attempt);
      say(t, "... waiting %.2f s after 429, then retry %d of %d", wait, attempt + 1, kMaxRetries);
    }
    announce_wait(t, wait, "before retrying: the service answered 429 (too many requests), retry " +
                               std::to_string(attempt + 1) + " of " + std::to_string(kMaxRetries));
    if (!sleep_s(t, wait)) return undelivered("interrupted");
  }
}

// A torrent file answered to a GET off the API host becomes its magnet link,
// or fails the exchange when it cannot become one.
void torrent_as_magnet(const CurlTransport &t, const char *method, const std::string &url, Delivery &r) {
  const CurlSettings &s = t.settings();
  if (!s.torrent_to_magnet || !r.ok || r.magnet_redirect || std::strcmp(method, "GET") != 0 ||
      on_api_host(s, url))
    return;
  std::string magnet;
  TorrentAnswer verdict = s.torrent_to_magnet(r.body.get(), r.len, magnet);
  if (verdict == TorrentAnswer::kAsIs) return;
  if (verdict == TorrentAnswer::kRefused) {
    say(t, "< a torrent file of %zu bytes that cannot be added: %s", r.len, magnet.c_str());
    {
      std::lock_guard<std::mutex> g(t.state()->refusal);
      t.state()->refused_torrent = magnet;
    }
    r = undelivered("the torrent file cannot be added: " + magnet);
    return;
  }
  MallocText text(malloc_copy(magnet.data(), magnet.size()));
  if (!text) {
    r = undelivered("out of memory");
    return;
  }
  say(t, "< a torrent file of %zu bytes, handed back as its magnet link", r.len);
  r.body = std::move(text);
  r.len = magnet.size();
}

// The plug-in is built without exceptions: nothing may escape into it.
int deliver(const CurlTransport *t, const char *method, const char *url, const char *body, const char *content_type,
            char **body_out, int32_t *status_out, char **error_out) {
  try {
    if (!url) {
      *error_out = malloc_copy("no URL", 6);
      return -1;
    }
    std::string target = url;
    Delivery r = transfer(*t, method, target, body, content_type);
    torrent_as_magnet(*t, method, target, r);
    if (!r.ok) {
      *error_out = malloc_copy(r.error.data(), r.error.size());
      return -1;
    }
    *body_out = r.body.release();
    *status_out = static_cast<int32_t>(r.status);
    return 0;
  } catch (...) {
    *error_out = malloc_copy("out of memory", 13);
    return -1;
  }
}

int io_get(void *user, const char *url, char **body_out, int32_t *status_out, char **error_out) {
  return deliver(static_cast<const CurlTransport *>(user), "GET", url, nullptr, nullptr, body_out, status_out,
                 error_out);
}

int io_post(void *user, const char *url, const char *body, const char *content_type, char **body_out,
            int32_t *status_out, char **error_out) {
  return deliver(static_cast<const CurlTransport *>(user), "POST", url, body, content_type, body_out, status_out,
                 error_out);
}

}  // namespace

void set_tls_options(CURL *h, const std::string &cacert) {
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!cacert.empty()) {
    // The private CA comes in addition to the system store, not instead of it.
    curl_easy_setopt(h, CURLOPT_CAINFO, cacert.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, kSystemCaPath);
  }
}

// The table has no free member: every text it hands out comes from malloc, so
// the plug-in releases it with free() and may keep an answer without copying it.
CurlTransport::CurlTransport(CurlSettings settings)
    : settings_(std::move(settings)), state_(new State), io_{this, io_get, io_post, nullptr} {
  state_->tokens = std::max(settings_.pace_burst, 1);
  state_->refilled = Clock::now();
  CURLSH *share = curl_share_init();
  if (!share) return;  // exchanges then simply run without the shared DNS cache
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, share_lock);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, share_unlock);
  curl_share_setopt(share, CURLSHOPT_USERDATA, state_);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  state_->share = share;
}

std::string CurlTransport::refused_torrent() const {
  std::lock_guard<std::mutex> g(state_->refusal);
  return state_->refused_torrent;
}

unsigned CurlTransport::shared_data_locked() const { return state_->locked_kinds.load(); }

CurlTransport::~CurlTransport() {
  // The handles go first: a share cannot be released while handles use it.
  for (CURL *h : state_->idle) curl_easy_cleanup(h);
  if (state_->share) curl_share_cleanup(state_->share);
  delete state_;
}

}  // namespace vorn_cli
