// test_io.h - the recording host transport every test uses: answers from
// queues of scripted replies per method and URL (or from a responder),
// fails as told, records method, URL, body and content type of every
// request, and tracks every text it hands out so a test can prove each was
// released exactly once, through the right free.
//
// It is strict: a request that nothing scripted, and a scripted reply that
// no request took by the time the transport goes away, each fail the test
// with a line naming the route. A test that means otherwise says so: a
// default reply (set_default(ok(404, "")) answers whatever is unscripted),
// Use::optional on a route that may go unused, or allow_unused() for a
// transport whose script may be cut short (an allocation failure ends the
// operation early, say).
#ifndef VORN_TEST_IO_H
#define VORN_TEST_IO_H

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vorn.h"

// How the transport reports a broken script: a GoogleTest failure, unless
// the includer (a fuzz target, say) names its own report first.
#ifndef VORN_TEST_IO_COMPLAIN
#include <gtest/gtest.h>
#define VORN_TEST_IO_COMPLAIN(line) ADD_FAILURE() << (line)
#endif

namespace vorn_test {

// One scripted answer. rc != 0 is a transport failure; body/error absent means
// the transport stores NULL there.
struct Reply {
  int rc = 0;
  int32_t status = 200;
  std::optional<std::string> body;
  std::optional<std::string> error;
};

inline Reply ok(int32_t status, std::string body) { return Reply{0, status, std::move(body), std::nullopt}; }
inline Reply fail(std::string error) { return Reply{-1, 0, std::nullopt, std::move(error)}; }

// Whether a scripted route must be used before the transport goes away.
enum class Use { required, optional };

struct Request {
  std::string method;
  std::string url;
  std::string body;          // POST only
  std::string content_type;  // POST only
};

// Replies are queued per (method, url): each request takes the next reply of
// its queue, and the last reply of a queue answers every later request until
// a new reply is scripted for that route, which then replaces it.
// As in the library's scripted transport, a form POST with a body is first
// looked up as the route "<url>&<body>" ('?' when the URL holds none), then as
// the plain URL, so form requests to one URL can be scripted per body.
// A request without a script goes to the responder, if one is set, then to
// the default reply; with neither it is a test failure (and gets status 404
// and an empty body, so the operation can finish).
class TestIo {
 public:
  TestIo() = default;
  TestIo(const TestIo &) = delete;
  TestIo &operator=(const TestIo &) = delete;
  ~TestIo() {
    for (const std::string &line : unused()) VORN_TEST_IO_COMPLAIN(line);
  }

  // Queues r for the route; with Use::optional no request need take it.
  void on(const std::string &method, const std::string &url, Reply r, Use use = Use::required) {
    std::lock_guard<std::mutex> g(mu_);
    Queue &q = routes_[{method, url}];
    if (q.last_used) {  // the sticky last reply has answered already: a new script replaces it
      q.replies.clear();
      q.last_used = false;
    }
    q.replies.push_back(std::move(r));
    if (use == Use::optional) q.optional = true;
  }
  void on_get(const std::string &url, int32_t status, const std::string &body) { on("GET", url, ok(status, body)); }
  void on_post(const std::string &url, int32_t status, const std::string &body) { on("POST", url, ok(status, body)); }

  // Replies scripted for this transport may go unused.
  void allow_unused() {
    std::lock_guard<std::mutex> g(mu_);
    allow_unused_ = true;
  }

  // One line for each route whose replies no request has taken (all of
  // them, or the ones queued behind those taken), unless unused replies are
  // allowed.
  std::vector<std::string> unused() const {
    std::lock_guard<std::mutex> g(mu_);
    std::vector<std::string> lines;
    for (const auto &route : routes_) {
      const Queue &q = route.second;
      size_t left = q.last_used ? 0 : q.replies.size();
      if (allow_unused_ || q.optional || left == 0) continue;
      lines.push_back("scripted " + route.first.first + " " + cut(route.first.second) + ": " + std::to_string(left) +
                      " of its replies never taken by a request");
    }
    return lines;
  }

  // Every answer comes from this reply, whatever the URL (routes still win).
  void set_default(Reply r) {
    std::lock_guard<std::mutex> g(mu_);
    default_ = std::move(r);
  }

  // Requests no route answers are answered by fn (called under the
  // transport's lock), for answers that depend on the request itself.
  void respond(std::function<Reply(const Request &)> fn) {
    std::lock_guard<std::mutex> g(mu_);
    responder_ = std::move(fn);
  }

  std::vector<Request> requests() const {
    std::lock_guard<std::mutex> g(mu_);
    return requests_;
  }
  size_t count() const {
    std::lock_guard<std::mutex> g(mu_);
    return requests_.size();
  }
  // Whether every text handed out came back exactly once, through free.
  bool all_returned() const {
    std::lock_guard<std::mutex> g(mu_);
    return live_.empty() && bad_frees_ == 0;
  }
  // Texts handed out and not released yet.
  size_t outstanding() const {
    std::lock_guard<std::mutex> g(mu_);
    return live_.size();
  }
  // Releases of a pointer this transport never handed out (or already released).
  int bad_frees() const {
    std::lock_guard<std::mutex> g(mu_);
    return bad_frees_;
  }
  int frees() const {
    std::lock_guard<std::mutex> g(mu_);
    return frees_;
  }

  // The table to hand to the library. Without a free member the library must
  // release texts with the C library's free (tracking is then not possible).
  vorn_io table(bool with_free = true) {
    vorn_io io{};
    io.user = this;
    io.get = &TestIo::get_cb;
    io.post = &TestIo::post_cb;
    io.free = with_free ? &TestIo::free_cb : nullptr;
    track_ = with_free;
    return io;
  }

 private:
  // A text as a failure line shows it: long ones cut, with their length.
  static std::string cut(const std::string &text) {
    const size_t shown = 200;
    if (text.size() <= shown) return text;
    return text.substr(0, shown) + "... (" + std::to_string(text.size()) + " bytes)";
  }

  static int get_cb(void *user, const char *url, char **body_out, int32_t *status_out, char **error_out) {
    return static_cast<TestIo *>(user)->answer("GET", url, "", "", body_out, status_out, error_out);
  }
  static int post_cb(void *user, const char *url, const char *body, const char *content_type, char **body_out,
                     int32_t *status_out, char **error_out) {
    return static_cast<TestIo *>(user)->answer("POST", url, body, content_type, body_out, status_out, error_out);
  }
  static void free_cb(void *user, char *ptr) { static_cast<TestIo *>(user)->release(ptr); }

  char *hand_out(const std::string &s) {
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    if (track_) live_.insert(p);
    return p;
  }

  void release(char *p) {
    std::lock_guard<std::mutex> g(mu_);
    frees_++;
    if (live_.erase(p) == 0) {
      bad_frees_++;
      return;  // never free a pointer we do not own
    }
    std::free(p);
  }

  int answer(const char *method, const char *url, const char *body, const char *ctype, char **body_out,
             int32_t *status_out, char **error_out) {
    std::lock_guard<std::mutex> g(mu_);
    requests_.push_back(Request{method, url ? url : "", body ? body : "", ctype ? ctype : ""});
    const Request &q = requests_.back();
    Reply r;
    auto it = find_route(q.method, q.url, q.body, q.content_type);
    if (it != routes_.end() && !it->second.replies.empty()) {
      Queue &q = it->second;
      r = q.replies.front();
      if (q.replies.size() > 1)
        q.replies.pop_front();
      else
        q.last_used = true;
    } else if (responder_) {
      r = responder_(q);
    } else if (default_) {
      r = *default_;
    } else {
      VORN_TEST_IO_COMPLAIN("unscripted request " + q.method + " " + cut(q.url) +
                            (q.body.empty() ? "" : " with the body " + cut(q.body)));
      r = ok(404, "");
    }
    if (r.body) *body_out = hand_out(*r.body);
    if (r.error) *error_out = hand_out(*r.error);
    *status_out = r.status;
    return r.rc;
  }

  struct Queue {
    std::deque<Reply> replies;
    bool last_used = false;  // the only reply left has been handed out at least once
    bool optional = false;   // no request need take its replies
  };
  using Routes = std::map<std::pair<std::string, std::string>, Queue>;

  Routes::iterator find_route(const std::string &method, const std::string &url, const std::string &body,
                              const std::string &ctype) {
    if (method == "POST" && ctype == "application/x-www-form-urlencoded" && !body.empty()) {
      std::string keyed = url + (url.find('?') == std::string::npos ? "?" : "&") + body;
      auto it = routes_.find({method, keyed});
      if (it != routes_.end() && !it->second.replies.empty()) return it;
    }
    return routes_.find({method, url});
  }

  mutable std::mutex mu_;
  Routes routes_;
  std::optional<Reply> default_;
  std::function<Reply(const Request &)> responder_;
  bool allow_unused_ = false;
  std::vector<Request> requests_;
  std::set<char *> live_;
  int bad_frees_ = 0;
  int frees_ = 0;
  bool track_ = true;
};

}  // namespace vorn_test

#endif  // VORN_TEST_IO_H
