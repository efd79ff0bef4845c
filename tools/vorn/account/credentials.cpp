// credentials.cpp - the credential file and its lock.
#include "account/credentials.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <yyjson.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "service/input_checks.h"
#include "base/signals.h"

namespace vorn_cli {

namespace {

const char kFileName[] = "credentials.json";
const char kLockName[] = "credentials.lock";
// A login is a few hundred bytes; anything far larger is not ours.
constexpr size_t kMaxFileBytes = 64 * 1024;

std::string errno_text(const std::string &what, int err) { return what + ": " + std::strerror(err); }

std::string home_dir() {
  const char *home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd *pw = getpwuid(getuid());
  return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : "";
}

bool write_all(int fd, const char *data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

std::string text_member(yyjson_val *root, const char *key) {
  yyjson_val *v = yyjson_obj_get(root, key);
  return yyjson_is_str(v) ? std::string(yyjson_get_str(v), yyjson_get_len(v)) : std::string();
}

// The file's JSON: the six members in a fixed order, compact, one line.
std::string encode(const Credentials &c) {
  yyjson_mut_doc *doc = yyjson_mut_doc_new(nullptr);
  if (!doc) return std::string();
  yyjson_mut_val *root = yyjson_mut_obj(doc);
  yyjson_mut_doc_set_root(doc, root);
  yyjson_mut_obj_add_strncpy(doc, root, "client_id", c.client_id.data(), c.client_id.size());
  yyjson_mut_obj_add_strncpy(doc, root, "client_secret", c.client_secret.data(), c.client_secret.size());
  yyjson_mut_obj_add_strncpy(doc, root, "access_token", c.access_token.data(), c.access_token.size());
  yyjson_mut_obj_add_strncpy(doc, root, "refresh_token", c.refresh_token.data(), c.refresh_token.size());
  yyjson_mut_obj_add_int(doc, root, "expires_at", c.expires_at);
  yyjson_mut_obj_add_strncpy(doc, root, "host", c.host.data(), c.host.size());
  size_t len = 0;
  char *json = yyjson_mut_write(doc, 0, &len);
  yyjson_mut_doc_free(doc);
  if (!json) return std::string();
  std::string out(json, len);
  std::free(json);
  return out + "\n";
}

// The stored expiry: an integer, one above the signed 64-bit range taken as never ending.
long long expiry_of(yyjson_val *v) {
  if (yyjson_is_uint(v) && yyjson_get_uint(v) > static_cast<uint64_t>(LLONG_MAX)) return LLONG_MAX;
  return yyjson_get_sint(v);
}

// Why the file at fd may not be used, as ssh refuses a private key; empty when it may.
std::string file_problem(int fd, const std::string &path) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno_text("cannot read " + path, errno);
  if (!S_ISREG(st.st_mode)) return "the stored login " + path + " is not a regular file; it was not used";
  if (st.st_uid != geteuid())
    return "the stored login " + path + " belongs to another user (uid " + std::to_string(st.st_uid) +
           "); it was not used: remove it, or run vorn login";
  if ((st.st_mode & 0177) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "the stored login " + path + " has mode " + mode +
           ", open to others; it was not used: make it private (chmod 600 " + path + ") or run vorn login";
  }
  return std::string();
}

// Why a file's content is no usable login; empty when it is one.
std::string content_problem(const Credentials &c, bool has_expiry, const std::string &path) {
  if (c.client_id.empty() || c.client_secret.empty() || c.refresh_token.empty() || !has_expiry)
    return "the login stored in " + path + " is damaged; run vorn login";
  if (c.host.empty() || !host_problem(c.host).empty())
    return "the login stored in " + path + " names no valid host; run vorn login";
  if (c.access_token.size() > kMaxAccessTokenBytes)
    return "the login stored in " + path + " holds an access token longer than 255 bytes; run vorn login";
  return std::string();
}

bool fsync_dir(const std::string &dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

std::string credentials_dir() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/vorn";
  std::string home = home_dir();
  return home.empty() ? std::string() : home + "/.config/vorn";
}

std::string credentials_path(const std::string &dir) { return dir + "/" + kFileName; }

bool make_private_dir(const std::string &dir, std::string &why) {
  if (dir.empty()) {
    why = "no home directory to keep the login in (set HOME or XDG_CONFIG_HOME)";
    return false;
  }
  for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      why = errno_text("cannot create " + part, errno);
      return false;
    }
    if (at == std::string::npos) break;
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = "cannot use " + dir + ": it is not a directory";
    return false;
  }
  if ((st.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0) {
    why = errno_text("cannot make " + dir + " private", errno);
    return false;
  }
  return true;
}

LoadResult load_credentials(const std::string &dir, Credentials &out, std::string &why) {
  out = Credentials();
  if (dir.empty()) return LoadResult::kAbsent;
  std::string path = credentials_path(dir);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return LoadResult::kAbsent;
    why = errno_text("cannot read " + path, errno);
    return LoadResult::kDamaged;
  }
  why = file_problem(fd, path);
  if (!why.empty()) {
    close(fd);
    return LoadResult::kDamaged;
  }
  std::string text(kMaxFileBytes + 1, '\0');
  size_t len = 0;
  for (;;) {
    ssize_t n = read(fd, &text[len], text.size() - len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = errno_text("cannot read " + path, errno);
      close(fd);
      return LoadResult::kDamaged;
    }
    if (n == 0 || (len += static_cast<size_t>(n)) == text.size()) break;
  }
  close(fd);
  std::unique_ptr<yyjson_doc, void (*)(yyjson_doc *)> doc(
      len > kMaxFileBytes ? nullptr : yyjson_read(text.data(), len, 0), yyjson_doc_free);
  yyjson_val *root = yyjson_doc_get_root(doc.get());
  yyjson_val *expires = yyjson_obj_get(root, "expires_at");
  if (yyjson_is_obj(root)) {
    out.client_id = text_member(root, "client_id");
    out.client_secret = text_member(root, "client_secret");
    out.access_token = text_member(root, "access_token");
    out.refresh_token = text_member(root, "refresh_token");
    out.host = text_member(root, "host");
    if (yyjson_is_int(expires)) out.expires_at = expiry_of(expires);
  }
  why = content_problem(out, yyjson_is_int(expires), path);
  if (!why.empty()) {
    out = Credentials();
    return LoadResult::kDamaged;
  }
  return LoadResult::kLoaded;
}

bool ends_within(const Credentials &c, long long margin_s) {
  // now + margin cannot overflow; expires_at - now could, for a stored value near the range's ends.
  return c.access_token.empty() || c.expires_at <= static_cast<long long>(std::time(nullptr)) + margin_s;
}

PendingCredentials::~PendingCredentials() { drop(); }

void PendingCredentials::drop() {
  if (fd_ < 0) return;
  close(fd_);
  unlink(tmp_.c_str());
  fd_ = -1;
}

bool PendingCredentials::reserve(const std::string &dir, std::string &why) {
  drop();
  if (!make_private_dir(dir, why)) return false;
  dir_ = dir;
  tmp_ = credentials_path(dir) + ".XXXXXX";
  // mkostemp opens with O_CREAT | O_EXCL and mode 0600: never wider, even for a moment.
  int fd = mkostemp(&tmp_[0], O_CLOEXEC);
  if (fd < 0) {
    why = errno_text("cannot write in " + dir, errno);
    return false;
  }
  fd_ = fd;
  // Real bytes, flushed: the file system has to find the blocks now, not at commit.
  const std::string room(kReservedBytes, ' ');
  if (fchmod(fd, 0600) != 0 || !write_all(fd, room.data(), room.size()) || fsync(fd) != 0) {
    why = errno_text("no room to store the login in " + dir, errno);
    drop();
    return false;
  }
  return true;
}

bool PendingCredentials::commit(const Credentials &c, std::string &why) {
  if (fd_ < 0) {
    why = "no room was reserved for the login";
    return false;
  }
  std::string json = encode(c);
  if (json.empty()) {
    why = "out of memory";
    return false;
  }
  std::string path = credentials_path(dir_);
  bool ok = lseek(fd_, 0, SEEK_SET) == 0 && write_all(fd_, json.data(), json.size()) &&
            ftruncate(fd_, static_cast<off_t>(json.size())) == 0 && fsync(fd_) == 0;
  int err = errno;
  if (ok && rename(tmp_.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    drop();
    why = errno_text("cannot write " + path, err);
    return false;
  }
  close(fd_);
  fd_ = -1;
  if (!fsync_dir(dir_)) {
    why = errno_text("cannot flush " + dir_, errno);
    return false;
  }
  return true;
}

bool remove_credentials(const std::string &dir, std::string &why) {
  std::string path = credentials_path(dir);
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    why = errno_text("cannot remove " + path, errno);
    return false;
  }
  fsync_dir(dir);
  return true;
}

CredentialsLock::CredentialsLock(const std::string &dir) {
  if (!make_private_dir(dir, error_)) return;
  std::string path = dir + "/" + kLockName;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = errno_text("cannot open " + path, errno);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLockWaitS);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error_ = errno_text("cannot lock " + path, errno);
    } else if (caught_signal() != 0) {
      error_ = "stopped while waiting for another vorn process to let go of the stored login; it was left as it was";
    } else if (std::chrono::steady_clock::now() >= deadline) {
      error_ = "another vorn process has held the stored login for " + std::to_string(kLockWaitS) + " s (" + path +
               "); try again when it has finished";
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    close(fd);
    return;
  }
  fd_ = fd;
}

CredentialsLock::~CredentialsLock() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
}

}  // namespace vorn_cli
