// fuzz_common.h - shared pieces of the fuzz targets: a transport that answers
// from the fuzzer's bytes, the recording transport over the canned answers as
// a fixed router, and the checks every outcome of a handler call must pass. A
// failed check aborts, which libFuzzer reports as a finding together with the
// input that caused it.
#ifndef VORN_FUZZ_COMMON_H
#define VORN_FUZZ_COMMON_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <yyjson.h>

#include "canned.h"
#include "outcome.h"
// A broken script of the recording transport is a finding as well (the
// targets answer every request through a responder, so none is expected).
#define VORN_TEST_IO_COMPLAIN(line) \
  (fprintf(stderr, "fuzz check failed: %s\n", std::string(line).c_str()), abort())
#include "test_io.h"
#include "urls.h"
#include "vorn.h"

namespace vorn_fuzz {

// A 40-character token holding '+' and '/', so that its raw and its
// percent-encoded forms differ.
static const char k_token[] = "Zq8+Lm/Tx3+Rv9/Kd2+Wp7/Hs4+Nc6/Bf1+Yg5/J";
static const char k_settings[] =
    "{\"APIKey\":\"Zq8+Lm/Tx3+Rv9/Kd2+Wp7/Hs4+Nc6/Bf1+Yg5/J\",\"ID\":\"fuzz-source\"}";
static const char k_settings_no_id[] = "{\"APIKey\":\"Zq8+Lm/Tx3+Rv9/Kd2+Wp7/Hs4+Nc6/Bf1+Yg5/J\","
                                       "\"Host\":\" api.example.test \"}";

[[noreturn]] inline void finding(const char *what, const char *detail) {
  fprintf(stderr, "fuzz check failed: %s\n  %s\n", what, detail ? detail : "");
  abort();
}

inline std::string percent_encode(const char *s) { return vorn_test::url_encode(s); }

inline bool is_json(const char *text) { return vorn_test::reads_as_json(text); }

// The envelope {"error":<text>} with exactly the published error.
inline bool is_envelope_of(const char *text, const char *error) {
  std::string shown;
  return vorn_test::envelope_error(text, &shown) && shown == error;
}

// Whether text ends in more than 3, but not all, of the first bytes of form
// (a token cut off by a full error area).
inline bool ends_in_cut(const std::string &text, const std::string &form) {
  for (size_t k = 4; k < form.size() && k <= text.size(); ++k)
    if (text.compare(text.size() - k, k, form, 0, k) == 0) return true;
  return false;
}

// Checks one handler outcome. dst/dst_len are the caller's area as passed;
// token is the credential the settings carried (NULL when the settings come
// from the fuzzer and no token is known).
inline void check_outcome(int32_t code, const char *dst, int32_t dst_len, const char *token = k_token) {
  if (code > 0 || code < -9) finding("result code out of range", dst);
  const char *err = vorn_last_error();
  const char *res = vorn_result_json();
  if (!err || !res) finding("published text is NULL", nullptr);
  const std::string encoded = token ? percent_encode(token) : std::string();
  if (token && (strstr(err, token) || strstr(err, encoded.c_str()))) finding("token in published error", err);
  if (token && (ends_in_cut(err, token) || ends_in_cut(err, encoded))) finding("cut token ends the error", err);
  if (dst && dst_len > 0) {
    if (strnlen(dst, static_cast<size_t>(dst_len)) >= static_cast<size_t>(dst_len))
      finding("area not terminated", nullptr);
    if (code == 0) {
      if (!is_json(dst)) finding("success answer is not JSON", dst);
      if (strcmp(dst, res) != 0) finding("answer and published result differ", dst);
      if (err[0]) finding("success with an error text", err);
    } else if (code == -9) {
      if (dst[0]) finding("too-small area not emptied", dst);
      if (strcmp(err, "output buffer too small") != 0) finding("too-small area with wrong error", err);
      if (!is_json(res)) finding("published answer is not JSON", res);
    } else if (dst[0]) {
      if (!is_envelope_of(dst, err)) finding("failure area is no envelope of the error", dst);
      if (token && (strstr(dst, token) || strstr(dst, encoded.c_str()))) finding("token in envelope", dst);
    }
  } else if (code == 0) {
    // The flat surface without an area: the answer is read back.
    if (!is_json(res)) finding("published answer is not JSON", res);
  }
}

// One scripted answer of the byte-driven transport.
struct Answer {
  int rc = 0;
  int32_t status = 200;
  bool has_body = true;
  std::string body;
  std::string error;  // empty: none
};

// Decodes one answer from a chunk: its first byte chooses the status (or a
// failure), the rest is the body (or the failure text).
inline Answer decode_answer(const uint8_t *p, size_t n) {
  Answer a;
  if (n == 0) return a;
  unsigned char c = p[0];
  a.body.assign(reinterpret_cast<const char *>(p + 1), n - 1);
  static const int32_t k_status[] = {200, 201, 204, 400, 401, 403, 404, 429, 500, 503, 302, 418};
  if (c >= 'A' && c <= 'L') {
    a.status = k_status[c - 'A'];
  } else if (c == '!') {
    a.rc = -1;
    a.has_body = false;
    a.error = a.body;
    a.body.clear();
  } else if (c == '?') {
    a.has_body = false;  // 0 without a body is a failure as well
  } else if (c == '~') {
    a.error = "noise\nsecond line";  // an error text beside a success
  } else {
    a.status = static_cast<int32_t>(c) * 3 - 100;
  }
  return a;
}

// The recording transport answering the requests in order from the chunks
// of the input (separated by NUL bytes); later requests fail. Its callbacks
// first check what the library passes, then hand over to the recording
// transport, which also proves every text came back exactly once.
class ByteIo {
 public:
  explicit ByteIo(const uint8_t *p, size_t n) {
    size_t start = 0;
    for (size_t i = 0; i <= n; ++i) {
      if (i == n || p[i] == 0) {
        answers_.push_back(decode_answer(p + start, i - start));
        start = i + 1;
      }
    }
    io_.respond([this](const vorn_test::Request &) { return next_reply(); });
  }
  ByteIo(const ByteIo &) = delete;
  ByteIo &operator=(const ByteIo &) = delete;
  ~ByteIo() {
    if (!io_.all_returned()) finding("a transport text did not come back exactly once", nullptr);
  }

  size_t requests() const { return io_.count(); }

  vorn_io table(bool with_free) {
    inner_ = io_.table(with_free);
    vorn_io io = inner_;
    io.user = this;
    io.get = get_cb;
    io.post = post_cb;
    io.free = inner_.free ? free_cb : nullptr;
    return io;
  }

 private:
  vorn_test::Reply next_reply() {
    if (next_ >= answers_.size()) return vorn_test::fail("fuzz input exhausted");
    const Answer &a = answers_[next_++];
    vorn_test::Reply r{a.rc, a.status, std::nullopt, std::nullopt};
    if (a.has_body) r.body = a.body;
    if (!a.error.empty()) r.error = a.error;
    return r;
  }

  static int get_cb(void *user, const char *url, char **body_out, int32_t *status_out, char **error_out) {
    if (!url || strlen(url) > 8192) finding("GET URL missing or longer than 8 KiB", nullptr);
    const vorn_io &in = static_cast<ByteIo *>(user)->inner_;
    return in.get(in.user, url, body_out, status_out, error_out);
  }
  static int post_cb(void *user, const char *url, const char *body, const char *ctype, char **body_out,
                     int32_t *status_out, char **error_out) {
    if (!url || !body || !ctype || strlen(url) > 8192) finding("POST arguments broken", url);
    const vorn_io &in = static_cast<ByteIo *>(user)->inner_;
    return in.post(in.user, url, body, ctype, body_out, status_out, error_out);
  }

  static void free_cb(void *user, char *p) {
    const vorn_io &in = static_cast<ByteIo *>(user)->inner_;
    in.free(in.user, p);
  }

  std::vector<Answer> answers_;
  size_t next_ = 0;
  vorn_test::TestIo io_;
  vorn_io inner_{};
};

// The recording transport, answering every request from the canned answers
// by a part of its URL: enough for the flows behind settings, entries and
// download configurations to run to their end. Made afresh for each input,
// so its log stays small, and every text it handed out must come back.
class Router {
 public:
  Router() { io_.respond(answer); }
  Router(const Router &) = delete;
  Router &operator=(const Router &) = delete;
  ~Router() {
    if (!io_.all_returned()) finding("a transport text did not come back exactly once", nullptr);
  }
  vorn_io table() { return io_.table(); }

 private:
  static vorn_test::Reply answer(const vorn_test::Request &q) {
    static const std::string account = vorn_test::canned("account.json");
    static const std::string added = vorn_test::canned("transfer_added.json");
    static const std::string info = vorn_test::canned("transfer_info.json");
    static const std::string e01 = vorn_test::canned("unrestrict_E01.json");
    static const std::string e02 = vorn_test::canned("unrestrict_E02.json");
    const std::string &url = q.url;
    auto has = [&url](const char *part) { return url.find(part) != std::string::npos; };
    if (has("/user?")) return vorn_test::ok(200, account);
    if (has("/torrents/addMagnet") || has("/torrents/addTorrent")) return vorn_test::ok(200, added);
    if (has("/torrents/selectFiles/") || has("/torrents/delete/")) return vorn_test::ok(204, "");
    if (has("/torrents/info/")) return vorn_test::ok(200, info);
    // The form body names the link to unrestrict.
    if (has("/unrestrict/link")) return vorn_test::ok(200, q.body.find("E02") != std::string::npos ? e02 : e01);
    if (has("/torrents?") || has("/downloads?")) return vorn_test::ok(200, "[]");
    // The probe of a link: a small torrent file.
    static const std::string torrent = vorn_test::canned("show.torrent");
    return vorn_test::ok(200, torrent);
  }

  vorn_test::TestIo io_;
};

// The input as a NUL-terminated text (anything after an embedded NUL is
// simply not seen by the library).
inline std::string as_text(const uint8_t *data, size_t size) {
  return std::string(reinterpret_cast<const char *>(data), size);
}

}  // namespace vorn_fuzz

#endif  // VORN_FUZZ_COMMON_H
