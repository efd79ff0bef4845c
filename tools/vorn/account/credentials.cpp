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

#include "base/files.h"
#include "base/json.h"
#include "base/signals.h"
#include "transport/host_name.h"

namespace vorn_cli {

namespace {

// The credential file and its lock file, both kept in the credentials directory.
const char kFileName[] = "credentials.json";
const char kLockName[] = "credentials.lock";
// A login is a few hundred bytes; anything far larger is not ours.
constexpr size_t kMaxFileBytes = 64 * 1024;

// HOME is used only when it is absolute, otherwise the passwd entry for the real uid. The result
// is empty when neither gives an absolute path.
std::string home_dir() {
  const char *home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd *pw = getpwuid(getuid());
  return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : "";
}

// Loops over partial writes and retries after EINTR. A write of zero bytes counts as failure, so
// the loop cannot spin.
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

// The file's JSON: the six members in a fixed order, compact, one line.
std::string encode(const Credentials &c) {
  // An empty result means the builder failed, and commit reports that as out of memory.
  std::string json = JsonObject()
                         .text("client_id", c.client_id)
                         .text("client_secret", c.client_secret)
                         .text("access_token", c.access_token)
                         .text("refresh_token", c.refresh_token)
                         .number("expires_at", c.expires_at)
                         .text("host", c.host)
                         .write();
  return json.empty() ? json : json + "\n";
}

// The stored expiry: an integer, one above the signed 64-bit range taken as never ending.
long long expiry_of(yyjson_val *v) {
  // For example, 9223372036854775808 gives LLONG_MAX. Every other integer is read as signed.
  if (yyjson_is_uint(v) && yyjson_get_uint(v) > static_cast<uint64_t>(LLONG_MAX)) return LLONG_MAX;
  return yyjson_get_sint(v);
}

// Why the file at fd may not be used, as ssh refuses a private key; empty when it may.
std::string file_problem(int fd, const std::string &path) {
  // The file must be a regular file owned by the effective uid, with no bit of 0177 set. Mode 0600
  // passes. 0640 fails (0640 & 0177 = 040), and so does 0700 (owner execute).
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
  // Checked in this order: required members and an integer expiry, then a valid host, then the
  // access token length. An empty access_token is allowed.
  if (c.client_id.empty() || c.client_secret.empty() || c.refresh_token.empty() || !has_expiry)
    return "the login stored in " + path + " is damaged; run vorn login";
  if (c.host.empty() || !check_host(c.host).ok())
    return "the login stored in " + path + " names no valid host; run vorn login";
  if (c.access_token.size() > kMaxAccessTokenBytes)
    return "the login stored in " + path + " holds an access token longer than 255 bytes; run vorn login";
  return std::string();
}

// fsync on the directory makes a rename or unlink in it durable. The result tells whether that
// worked.
bool fsync_dir(const std::string &dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

// Uses $XDG_CONFIG_HOME/vorn when that is absolute, else ~/.config/vorn. The result is empty when
// no absolute home is known.
std::string credentials_dir() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/vorn";
  std::string home = home_dir();
  return home.empty() ? std::string() : home + "/.config/vorn";
}

std::string credentials_path(const std::string &dir) { return dir + "/" + kFileName; }

// Starting the search at 1 skips a leading '/'. For "/home/u/.config/vorn", the loop creates
// "/home", "/home/u" and "/home/u/.config", then the whole path when find gives npos, treating
// EEXIST as success. The final path must be a directory, and it is changed to 0700 only when its
// mode differs.
Result make_private_dir(const std::string &dir) {
  if (dir.empty())
    return failure(VORN_E_FAILED, "no home directory to keep the login in (set HOME or XDG_CONFIG_HOME)");
  for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return failure(VORN_E_FAILED, errno_text("cannot create " + part, errno));
    if (at == std::string::npos) break;
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return failure(VORN_E_FAILED, "cannot use " + dir + ": it is not a directory");
  if ((st.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0)
    return failure(VORN_E_FAILED, errno_text("cannot make " + dir + " private", errno));
  return Result();
}

// No directory, or no file, gives VORN_E_NOT_FOUND with empty text. Any other problem gives
// VORN_E_INVALID. O_NOFOLLOW refuses a symbolic link as the last path component.
Result load_credentials(const std::string &dir, Credentials &out) {
  out = Credentials();
  if (dir.empty()) return failure(VORN_E_NOT_FOUND, "");
  std::string path = credentials_path(dir);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return failure(VORN_E_NOT_FOUND, "");
    return failure(VORN_E_INVALID, errno_text("cannot read " + path, errno));
  }
  std::string why = file_problem(fd, path);
  if (!why.empty()) {
    close(fd);
    return failure(VORN_E_INVALID, why);
  }
  // One byte over the limit. Filling the buffer shows the file is too large.
  std::string text(kMaxFileBytes + 1, '\0');
  size_t len = 0;
  for (;;) {
    ssize_t n = read(fd, &text[len], text.size() - len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = errno_text("cannot read " + path, errno);
      close(fd);
      return failure(VORN_E_INVALID, why);
    }
    // The loop stops at end of file or when the buffer is full, and retries after EINTR.
    if (n == 0 || (len += static_cast<size_t>(n)) == text.size()) break;
  }
  close(fd);
  text.resize(len > kMaxFileBytes ? 0 : len);  // a file far larger than a login is not read as one
  JsonDoc doc = read_json(text);
  yyjson_val *root = json_root(doc);
  // expires_at is fetched before the object check. yyjson_obj_get returns NULL for a non-object
  // root, so has_expiry is false and the file reads as damaged.
  yyjson_val *expires = yyjson_obj_get(root, "expires_at");
  if (yyjson_is_obj(root)) {
    out.client_id = json_string(root, "client_id");
    out.client_secret = json_string(root, "client_secret");
    out.access_token = json_string(root, "access_token");
    out.refresh_token = json_string(root, "refresh_token");
    out.host = json_string(root, "host");
    // Only an integer expires_at is taken. A fraction or a string leaves has_expiry false.
    if (yyjson_is_int(expires)) out.expires_at = expiry_of(expires);
  }
  why = content_problem(out, yyjson_is_int(expires), path);
  if (!why.empty()) {
    out = Credentials();
    return failure(VORN_E_INVALID, why);
  }
  return Result();
}

// An empty access token always counts as ending.
bool ends_within(const Credentials &c, long long margin_s) {
  // now + margin cannot overflow; expires_at - now could, for a stored value near the range's ends.
  return c.access_token.empty() || c.expires_at <= static_cast<long long>(std::time(nullptr)) + margin_s;
}

PendingCredentials::~PendingCredentials() { drop(); }

// Closes and unlinks the temporary file. It does nothing when nothing is reserved or after a
// commit, so the destructor removes only an uncommitted file.
void PendingCredentials::drop() {
  if (fd_ < 0) return;
  close(fd_);
  unlink(tmp_.c_str());
  fd_ = -1;
}

// The temporary file sits beside the credential file, so rename in commit stays within one
// directory. A failure at any step leaves no temporary file behind.
Result PendingCredentials::reserve(const std::string &dir) {
  drop();
  Result made = make_private_dir(dir);
  if (!made.ok()) return made;
  dir_ = dir;
  tmp_ = credentials_path(dir) + ".XXXXXX";
  // mkostemp opens with O_CREAT | O_EXCL and mode 0600: never wider, even for a moment.
  int fd = mkostemp(&tmp_[0], O_CLOEXEC);
  if (fd < 0) return failure(VORN_E_FAILED, errno_text("cannot write in " + dir, errno));
  fd_ = fd;
  // Real bytes, flushed: the file system has to find the blocks now, not at commit.
  const std::string room(kReservedBytes, ' ');
  if (fchmod(fd, 0600) != 0 || !write_all(fd, room.data(), room.size()) || fsync(fd) != 0) {
    Result full = failure(VORN_E_FAILED, errno_text("no room to store the login in " + dir, errno));
    drop();
    return full;
  }
  return Result();
}

Result PendingCredentials::commit(const Credentials &c) {
  if (fd_ < 0) return failure(VORN_E_FAILED, "no room was reserved for the login");
  std::string json = encode(c);
  if (json.empty()) return failure(VORN_E_FAILED, "out of memory");
  std::string path = credentials_path(dir_);
  // Rewrites from offset 0, then truncates to the JSON length so that the reserved spaces beyond
  // it are cut off. The file is flushed before rename replaces the credential file.
  bool ok = lseek(fd_, 0, SEEK_SET) == 0 && write_all(fd_, json.data(), json.size()) &&
            ftruncate(fd_, static_cast<off_t>(json.size())) == 0 && fsync(fd_) == 0;
  // errno is saved after the write steps, because drop's close and unlink could change it.
  int err = errno;
  if (ok && rename(tmp_.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    drop();
    return failure(VORN_E_FAILED, errno_text("cannot write " + path, err));
  }
  // After rename, tmp_ no longer names the file. fd_ is cleared so drop will not unlink anything.
  close(fd_);
  fd_ = -1;
  // A failed directory flush is reported even though the new file is already in place.
  if (!fsync_dir(dir_)) return failure(VORN_E_FAILED, errno_text("cannot flush " + dir_, errno));
  return Result();
}

// An absent file counts as removed. The result of the directory flush is ignored.
Result remove_credentials(const std::string &dir) {
  std::string path = credentials_path(dir);
  if (unlink(path.c_str()) != 0 && errno != ENOENT)
    return failure(VORN_E_FAILED, errno_text("cannot remove " + path, errno));
  fsync_dir(dir);
  return Result();
}

// Polls a non-blocking flock every 50 ms until the lock is held, a signal is caught, kLockWaitS
// seconds pass, or flock fails another way. fd_ is set only once the lock is held. Every failure
// closes the file and records why in state_.
CredentialsLock::CredentialsLock(const std::string &dir) {
  state_ = make_private_dir(dir);
  if (!state_.ok()) return;
  std::string path = dir + "/" + kLockName;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    state_ = failure(VORN_E_FAILED, errno_text("cannot open " + path, errno));
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLockWaitS);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // EINTR is treated like EWOULDBLOCK: a caught signal or the deadline is checked, then flock is
    // tried again.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      state_ = failure(VORN_E_FAILED, errno_text("cannot lock " + path, errno));
    } else if (caught_signal() != 0) {
      state_ = failure(VORN_E_FAILED, "stopped while waiting for another vorn process to let go of the stored login; "
                                      "it was left as it was");
    } else if (std::chrono::steady_clock::now() >= deadline) {
      state_ = failure(VORN_E_FAILED, "another vorn process has held the stored login for " +
                                          std::to_string(kLockWaitS) + " s (" + path +
                                          "); try again when it has finished");
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    close(fd);
    return;
  }
  fd_ = fd;
}

// Unlocks and closes only when the lock was taken. The lock file itself stays in place.
CredentialsLock::~CredentialsLock() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
}

}  // namespace vorn_cli
