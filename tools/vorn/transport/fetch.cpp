// fetch.cpp - a file streamed to disk through libcurl.
//
// The body goes straight from libcurl's buffer to the file with pwrite, in
// libcurl's large buffer, and its writeback to the disk starts while the
// download runs, so a download that is flushed to disk before it gets its
// name costs about what curl -o costs. FILE.part
// is opened with O_NOFOLLOW (a symbolic link planted there is never
// followed) and O_NONBLOCK (a FIFO planted there cannot hang the open), and
// it is renamed to FILE only after its size has been checked.
#include "transport/fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/files.h"
#include "base/signals.h"
#include "base/text.h"
#include "base/version.h"
#include "terminal/output.h"
#include "terminal/progress.h"
#include "terminal/text_safety.h"
#include "transport/curl_io.h"

namespace vorn_cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kBufferBytes = 512 * 1024;  // libcurl's receive buffer: few, large writes
constexpr long kConnectTimeoutS = 10;
constexpr size_t kMaxNameBytes = 200;
// Written data is handed to the disk in steps of this size while the
// download runs, so the flush before the rename finds little left to do.
constexpr int64_t kWritebackStep = 8 * 1024 * 1024;

std::string part_of(const std::string &path) { return path + ".part"; }

std::string folder_of(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void say(bool verbose, const std::string &text) {
  if (verbose) print_note(text);
}

// One request's answer, as it arrives.
struct Sink {
  CURL *h = nullptr;
  int fd = -1;
  int64_t offset = 0;     // where the answer's first byte goes
  int64_t written = 0;    // bytes of the answer written
  int64_t handed = 0;     // of those, the bytes already handed to the disk
  bool decided = false;   // the answer's status has been looked at
  bool keep_body = false; // a 200 or a 206 at the right place: the body is the file
  bool restarted = false; // the server ignored the Range request: the file starts over
  bool misplaced = false; // a 206 that starts elsewhere than asked
  int write_errno = 0;
  std::string content_range;  // of the last response
  int64_t expected = -1;
  ProgressLine *line = nullptr;
  Clock::time_point started;
};

size_t on_header(char *data, size_t size, size_t count, void *user) {
  Sink *s = static_cast<Sink *>(user);
  size_t n = size * count;
  static const char kRange[] = "content-range:";
  if (n >= 5 && strncasecmp(data, "HTTP/", 5) == 0) s->content_range.clear();  // a new response
  if (n > sizeof kRange - 1 && strncasecmp(data, kRange, sizeof kRange - 1) == 0)
    s->content_range = trimmed(std::string(data + sizeof kRange - 1, n - (sizeof kRange - 1)));
  return n;
}

// Looks at the answer's status once, before its first byte is written.
void decide(Sink *s) {
  s->decided = true;
  long status = 0;
  curl_easy_getinfo(s->h, CURLINFO_RESPONSE_CODE, &status);
  if (status == 206) {
    std::string want = "bytes " + std::to_string(s->offset) + "-";
    s->misplaced = s->content_range.compare(0, want.size(), want) != 0;
    s->keep_body = !s->misplaced;
  } else if (status == 200) {
    if (s->offset > 0) {  // the whole file again: start over
      s->restarted = true;
      s->offset = 0;
      if (ftruncate(s->fd, 0) != 0) s->write_errno = errno;
    }
    s->keep_body = s->write_errno == 0;
  }
}

size_t on_data(char *data, size_t size, size_t count, void *user) {
  Sink *s = static_cast<Sink *>(user);
  size_t n = size * count;
  if (!s->decided) decide(s);
  if (s->misplaced || s->write_errno) return 0;  // ends the transfer
  if (!s->keep_body) return n;                   // an error page: read, never written
  for (size_t done = 0; done < n;) {
    ssize_t w = pwrite(s->fd, data + done, n - done, static_cast<off_t>(s->offset + s->written));
    if (w < 0) {
      if (errno == EINTR) continue;
      s->write_errno = errno;
      return 0;
    }
    done += static_cast<size_t>(w);
    s->written += w;
  }
  if (s->written - s->handed >= kWritebackStep) {
    // Starts the writeback without waiting for it; a file system without it loses nothing.
    sync_file_range(s->fd, static_cast<off_t>(s->offset + s->handed), static_cast<off_t>(s->written - s->handed),
                    SYNC_FILE_RANGE_WRITE);
    s->handed = s->written;
  }
  return n;
}

int on_progress(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  if (caught_signal() != 0) return 1;  // ends the transfer at once
  Sink *s = static_cast<Sink *>(user);
  if (!s->line->shown() || !s->keep_body) return 0;
  int64_t whole = s->expected >= 0 ? s->expected : total > 0 ? s->offset + total : -1;
  double seconds = std::chrono::duration<double>(Clock::now() - s->started).count();
  s->line->show(transfer_text(s->offset + now, whole, seconds > 0 ? static_cast<double>(now) / seconds : 0));
  return 0;
}

// The code of an answer that is no file: as any answer's, except that a file
// gone for good (410) is not found, and a file host that asks to wait (429)
// counts as one that failed: the download is worth trying again later.
Result refused(long status, const std::string &url) {
  int32_t code = status == 410 ? VORN_E_NOT_FOUND : code_of_status(status);
  if (code == VORN_E_RATE_LIMITED) code = VORN_E_TRANSPORT;
  return failure(code, "GET " + url + " answered HTTP " + std::to_string(status));
}

void configure(CURL *h, const FetchRequest &rq, Sink &sink, char *errbuf) {
  curl_easy_setopt(h, CURLOPT_URL, rq.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  curl_easy_setopt(h, CURLOPT_USERAGENT, VORN_USER_AGENT);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBufferBytes);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  // A download may take hours; what fails it is a stall.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, rq.stall_timeout_s);
  set_tls_options(h, rq.cacert);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
  if (sink.offset > 0) {
    std::string range = std::to_string(sink.offset) + "-";
    curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());  // copied by libcurl
  }
}

// Opens FILE.part for writing without following a symbolic link; offset is
// where the download goes on (0 without resume).
Result open_part(const std::string &part, bool resume, int &fd, int64_t &offset) {
  fd = open(part.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ELOOP) return failure(VORN_E_INVALID, part + " is a symbolic link: it is never followed");
    return failure(VORN_E_FAILED, errno_text("cannot write " + part, errno));
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    fd = -1;
    return failure(VORN_E_INVALID, part + " is not a regular file");
  }
  offset = resume ? static_cast<int64_t>(st.st_size) : 0;
  if (!resume && st.st_size > 0 && ftruncate(fd, 0) != 0) {
    Result r = failure(VORN_E_FAILED, errno_text("cannot write " + part, errno));
    close(fd);
    fd = -1;
    return r;
  }
  return Result();
}

// FILE.part becomes FILE: without replace, never over a FILE that appeared meanwhile.
Result give_name(const std::string &part, const std::string &path, bool replace) {
  int rc = replace ? std::rename(part.c_str(), path.c_str())
                   : renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag: a hard link fails just as surely on an existing FILE.
    rc = link(part.c_str(), path.c_str());
    if (rc == 0) unlink(part.c_str());
  }
  if (rc == 0) return Result();
  if (errno == EEXIST)
    return failure(VORN_E_INVALID,
                   path + " appeared meanwhile and is kept (--force replaces it); the download is in " + part);
  return failure(VORN_E_FAILED, errno_text("cannot rename " + part + " to " + path, errno));
}

// Runs the request; the result says why the file is not whole, or nothing.
Result transfer(const FetchRequest &rq, Sink &sink) {
  std::unique_ptr<CURL, void (*)(CURL *)> h(curl_easy_init(), curl_easy_cleanup);
  if (!h) return failure(VORN_E_FAILED, "curl: cannot start a transfer");
  sink.h = h.get();
  char errbuf[CURL_ERROR_SIZE] = "";
  configure(h.get(), rq, sink, errbuf);
  say(rq.verbose, "> GET " + rq.url + (sink.offset > 0 ? " (from byte " + std::to_string(sink.offset) + ")" : ""));
  sink.started = Clock::now();
  CURLcode rc = curl_easy_perform(h.get());
  sink.line->end();
  long status = 0;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
  if (rc == CURLE_OK && !sink.decided) decide(&sink);  // an empty body
  say(rq.verbose, "< " + std::to_string(status) + ", " + std::to_string(sink.written) + " bytes written" +
                      (sink.restarted ? " (the server sent the whole file: started over)" : ""));
  if (caught_signal() != 0)
    return failure(VORN_E_TRANSPORT,
                   "interrupted; what arrived is kept in " + part_of(rq.path) + " (--continue goes on from there)");
  if (sink.write_errno)
    return failure(VORN_E_FAILED, errno_text("cannot write " + part_of(rq.path), sink.write_errno));
  if (sink.misplaced)
    return failure(VORN_E_FAILED,
                   "GET " + rq.url + ": the server resumed elsewhere than asked (" + sink.content_range + ")");
  if (rc != CURLE_OK)
    return failure(VORN_E_TRANSPORT, "GET " + rq.url + ": curl: " + (errbuf[0] ? errbuf : curl_easy_strerror(rc)) +
                                         "; what arrived is kept in " + part_of(rq.path) +
                                         " (--continue goes on from there)");
  if (!sink.keep_body) return refused(status, rq.url);
  return Result();
}

// The whole download once FILE.part is open.
Result fetch_into(const FetchRequest &rq, int fd, int64_t offset, int64_t &bytes) {
  const std::string part = part_of(rq.path);
  if (rq.expected >= 0 && offset > rq.expected) {  // longer than the file: nothing in it can be trusted
    if (ftruncate(fd, 0) != 0) return failure(VORN_E_FAILED, errno_text("cannot write " + part, errno));
    offset = 0;
  }
  if (!(rq.expected > 0 && offset == rq.expected)) {  // else it is whole already
    ProgressLine line;
    Sink sink;
    sink.fd = fd;
    sink.offset = offset;
    sink.expected = rq.expected;
    sink.line = &line;
    Result r = transfer(rq, sink);
    if (!r.ok()) return r;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return failure(VORN_E_FAILED, errno_text("cannot read " + part, errno));
  int64_t size = static_cast<int64_t>(st.st_size);
  if (rq.expected >= 0 && size != rq.expected)
    return failure(VORN_E_FAILED, "the download has " + std::to_string(size) + " bytes where the service announced " +
                                      std::to_string(rq.expected) + "; it is kept in " + part);
  // On disk before it has its name, so that no crash leaves a FILE that only looks whole.
  if (fdatasync(fd) != 0) return failure(VORN_E_FAILED, errno_text("cannot write " + part, errno));
  bytes = size;
  return Result();
}

bool is_symlink(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

Result check_target(const std::string &path, bool replace) {
  struct stat st;
  if (path.empty()) return failure(VORN_E_INVALID, "FILE is empty");
  std::string folder = folder_of(path);
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return failure(VORN_E_INVALID, "cannot write " + path + ": its folder " + folder + " does not exist");
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return failure(VORN_E_INVALID, path + " is a directory");
    if (!replace) return failure(VORN_E_INVALID, path + " exists; --force replaces it");
  }
  std::string part = part_of(path);
  if (is_symlink(part)) return failure(VORN_E_INVALID, part + " is a symbolic link: it is never followed; remove it");
  if (lstat(part.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return failure(VORN_E_INVALID, part + " is not a regular file");
  return Result();
}

std::string safe_file_name(const std::string &name) {
  // Character by character: one that the escaping would change (a control, an
  // invisible one, a byte that is no UTF-8, a backslash) or a '/' becomes '_'.
  std::string safe;
  for (size_t i = 0; i < name.size();) {
    unsigned char lead = static_cast<unsigned char>(name[i]);
    size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::string one = name.substr(i, n);
    i += n;
    bool keep = one != "/" && terminal_safe(one) == one;
    if (safe.size() + one.size() > kMaxNameBytes) break;
    safe += keep ? one : "_";
  }
  size_t dots = safe.find_first_not_of('.');
  if (dots == std::string::npos) return "download";
  return safe.replace(0, dots, dots, '_');
}

Result fetch_to_file(const FetchRequest &rq, int64_t &bytes) {
  const std::string part = part_of(rq.path);
  int fd = -1;
  int64_t offset = 0;
  Result r = open_part(part, rq.resume, fd, offset);
  if (!r.ok()) return r;
  SignalCatcher catcher;  // Ctrl-C, SIGTERM, SIGHUP, SIGQUIT: FILE.part is kept, and the run ends in order
  r = fetch_into(rq, fd, offset, bytes);
  struct stat st;
  bool empty = fstat(fd, &st) == 0 && st.st_size == 0;
  if (close(fd) != 0 && r.ok()) r = failure(VORN_E_FAILED, errno_text("cannot write " + part, errno));
  if (!r.ok()) {
    if (empty) unlink(part.c_str());  // nothing worth keeping
    return r;
  }
  return give_name(part, rq.path, rq.replace);
}

}  // namespace vorn_cli
