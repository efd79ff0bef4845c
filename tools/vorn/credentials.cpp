// credentials.cpp - the credential file and its lock.
#include "credentials.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <yyjson.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vorn_cli {

namespace {

// Both names live in the same directory; the lock is a separate file so it keeps its identity
// while the credentials file is replaced by rename.
const char kFileName[] = "credentials.json";
const char kLockName[] = "credentials.lock";
// A login is a few hundred bytes; anything far larger is not ours.
constexpr size_t kMaxFileBytes = 64 * 1024;

std::string errno_text(const std::string &what, int err) { return what + ": " + std::strerror(err); }

// HOME counts only when absolute; otherwise the password entry is used, and an empty result means
// no usable home.
std::string home_dir() {
  const char *home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd *pw = getpwuid(getuid());
  return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : "";
}

// Loops over partial writes and retries EINTR; a write of zero bytes counts as failure so the loop
// cannot spin.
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

// A missing or non-string member gives empty text, which load_credentials treats as absent; the
// length is used, so embedded NULs survive.
std::string text_member(yyjson_val *root, const char *key) {
  yyjson_val *v = yyjson_obj_get(root, key);
  return yyjson_is_str(v) ? std::string(yyjson_get_str(v), yyjson_get_len(v)) : std::string();
}

// The file's JSON: the six members in a fixed order, compact, one line.
std::string encode(const Credentials &c) {
  // An empty result is what store_credentials reports as out of memory.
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

// Flushing the directory makes the rename itself durable, not only the file's bytes.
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
  // Creates each prefix in turn, skipping the root: "/home/u/.config/vorn" gives "/home",
  // "/home/u", "/home/u/.config", then the whole path when find returns npos. EEXIST is accepted
  // at every step.
  for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      why = errno_text("cannot create " + part, errno);
      return false;
    }
    if (at == std::string::npos) break;
  }
  struct stat st;
  // EEXIST above may have come from a file of that name, so the result is checked.
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = "cannot use " + dir + ": it is not a directory";
    return false;
  }
  // The bits are compared exactly, so a directory left narrower than 0700 by the umask is also set
  // to 0700; existing parents keep their rights.
  if ((st.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0) {
    why = errno_text("cannot make " + dir + " private", errno);
    return false;
  }
  return true;
}

LoadResult load_credentials(const std::string &dir, Credentials &out, std::string &why) {
  // out is cleared first, so a caller never sees a partly filled record, whatever the result.
  out = Credentials();
  if (dir.empty()) return LoadResult::kAbsent;
  std::string path = credentials_path(dir);
  // With O_NOFOLLOW a symbolic link at the path fails to open and is reported as damaged, not
  // absent.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return LoadResult::kAbsent;
    why = errno_text("cannot read " + path, errno);
    return LoadResult::kDamaged;
  }
  // One byte more than the limit: a file of 65537 bytes or more fills the buffer, len exceeds
  // kMaxFileBytes, no parse is attempted, and the record counts as damaged.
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
  // yyjson getters return null for null input, so a parse failure or oversize file flows to the
  // check below.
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
    if (yyjson_is_int(expires)) out.expires_at = yyjson_get_sint(expires);
  }
  // client_id, client_secret, refresh_token and an integer expires_at are required; access_token
  // and host may be empty. The message names only the path.
  if (out.client_id.empty() || out.client_secret.empty() || out.refresh_token.empty() || !yyjson_is_int(expires)) {
    out = Credentials();
    why = "the login stored in " + path + " is damaged; run vorn login";
    return LoadResult::kDamaged;
  }
  return LoadResult::kLoaded;
}

bool store_credentials(const std::string &dir, const Credentials &c, std::string &why) {
  if (!make_private_dir(dir, why)) return false;
  std::string json = encode(c);
  if (json.empty()) {
    why = "out of memory";
    return false;
  }
  std::string path = credentials_path(dir);
  // mkostemp replaces the trailing XXXXXX in place, so tmp ends up naming the file actually
  // created.
  std::string tmp = path + ".XXXXXX";
  // mkostemp opens with O_CREAT | O_EXCL and mode 0600: never wider, even for a moment.
  int fd = mkostemp(&tmp[0], O_CLOEXEC);
  if (fd < 0) {
    why = errno_text("cannot write in " + dir, errno);
    return false;
  }
  bool ok = fchmod(fd, 0600) == 0 && write_all(fd, json.data(), json.size()) && fsync(fd) == 0;
  // errno is saved at once, because close may change it; the first failure is the one reported.
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  // rename replaces the old file in one step: a reader sees either the old login or the new one,
  // whole.
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    // The temporary file is removed on any failure, so no partial file is left beside the real
    // one.
    unlink(tmp.c_str());
    why = errno_text("cannot write " + path, err);
    return false;
  }
  // Here the new file is already in place; only its durability is in doubt.
  if (!fsync_dir(dir)) {
    why = errno_text("cannot flush " + dir, errno);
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
  // A failed directory flush is ignored here.
  fsync_dir(dir);
  return true;
}

// Blocks until any other holder releases the lock, retrying on EINTR. On any failure fd_ stays -1
// and error_ says why, which held() and error() report.
CredentialsLock::CredentialsLock(const std::string &dir) {
  if (!make_private_dir(dir, error_)) return;
  std::string path = dir + "/" + kLockName;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = errno_text("cannot open " + path, errno);
    return;
  }
  int rc;
  do rc = flock(fd, LOCK_EX);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error_ = errno_text("cannot lock " + path, errno);
    close(fd);
    return;
  }
  fd_ = fd;
}

// Only a held lock is released; the lock file itself stays.
CredentialsLock::~CredentialsLock() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
}

}  // namespace vorn_cli
