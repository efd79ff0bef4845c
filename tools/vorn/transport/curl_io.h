// curl_io.h - the HTTPS transport of the vorn tool: a vorn_io table whose
// callbacks perform real exchanges with libcurl.
#ifndef VORN_TOOL_CURL_IO_H
#define VORN_TOOL_CURL_IO_H

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <string>

#include "vorn.h"

namespace vorn_cli {

// What the torrent hook below made of an answer.
enum class TorrentAnswer {
  kAsIs,     // no torrent file: the answer is handed back as it came
  kMagnet,   // a torrent file: its magnet link is handed back as the answer
  kRefused,  // a torrent file that cannot become a magnet link: the exchange fails
};

struct CurlSettings {
  std::string cacert;           // extra CA file trusted besides the system store; empty for none
  long connect_timeout_s = 10;  // TCP and TLS set-up
  // One exchange from its first byte to the end of its last redirect. Waiting
  // for the pace below or before a retry after 429 does not count.
  long total_timeout_s = 60;
  bool verbose = false;         // one line per request, per answer and per wait on standard error
  bool show_waits = false;      // without verbose: one line per wait longer than a second (for a terminal)
  // Redacts a URL before it is printed (the plug-in's vorn_redact); NULL prints "<url hidden>".
  const char *(*redact)(const char *url) = nullptr;

  // The service's API host as the plug-in puts it into its URLs ("host" or
  // "host:port"). Requests to the API (https://<api_host>/rest/1.0/...) are
  // paced and its removal path goes out as DELETE; a GET of anything else may
  // be turned into a magnet link below.
  std::string api_host;
  // Answers of 429 are retried (at most kMaxRetries times); false hands the first one back.
  bool retry = true;
  // Pacing of requests to the API: a bucket of pace_burst requests that
  // refills at pace_per_second, shared by every thread using the transport.
  // The defaults keep any minute at or below 250 requests (10 + 4 * 60).
  int pace_burst = 10;
  double pace_per_second = 4.0;
  // When set and it returns true, the exchange under way and any wait for
  // the pace or a retry end at once with the error "interrupted" (a signal
  // the tool caught). Asked at least every 50 ms while waiting.
  bool (*cancelled)() = nullptr;
  // Called with the final answer of a GET that is not addressed to the API.
  // kMagnet: out holds the magnet link, handed back as the answer body (the
  // status stays as it was). kRefused: out says in one line why the torrent
  // cannot be added; the exchange fails with that, so the plug-in never
  // uploads a torrent file the service would refuse or get cut short. Unset:
  // answers are handed back as they came.
  std::function<TorrentAnswer(const char *data, size_t len, std::string &out)> torrent_to_magnet;
};

// Owns the idle easy handles (each with its kept-alive connections), the
// shared DNS cache and the pace. Call curl_global_init before creating one.
// The table it hands out may be used from any number of threads at once.
class CurlTransport {
 public:
  explicit CurlTransport(CurlSettings settings);
  ~CurlTransport();
  CurlTransport(const CurlTransport &) = delete;
  CurlTransport &operator=(const CurlTransport &) = delete;

  const vorn_io *io() const { return &io_; }
  const CurlSettings &settings() const { return settings_; }

  // Why the last torrent answer was refused (see CurlSettings::torrent_to_magnet); empty when none was.
  std::string refused_torrent() const;
  // The kinds of data (a bit for each CURL_LOCK_DATA_* value) that libcurl
  // has locked in the handles' share so far: what the handles really share.
  unsigned shared_data_locked() const;

  struct State;  // handles, caches, pace and their locks
  State *state() const { return state_; }

 private:
  CurlSettings settings_;
  State *state_;
  vorn_io io_;
};

// The TLS options of every exchange on a handle of one's own (vorn get's):
// the peer and its name verified, cacert (when not empty) trusted besides the
// system's store.
void set_tls_options(CURL *h, const std::string &cacert);

// Most redirects one exchange follows.
constexpr int kMaxRedirects = 5;
// Largest answer body accepted; a longer one fails the exchange.
constexpr size_t kMaxBody = 64u * 1024u * 1024u;
// Most times an answer of 429 is retried.
constexpr int kMaxRetries = 3;
// Longest Retry-After waited for, in seconds or as an HTTP-date; an answer
// asking for more (however many digits it takes) is handed back at once.
constexpr long kMaxRetryAfterS = 60;

}  // namespace vorn_cli

#endif  // VORN_TOOL_CURL_IO_H
