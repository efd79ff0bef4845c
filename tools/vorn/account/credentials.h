// credentials.h - the login vorn keeps between runs: one JSON file, private
// to the user, replaced atomically under an advisory lock.
#ifndef VORN_TOOL_CREDENTIALS_H
#define VORN_TOOL_CREDENTIALS_H

#include <string>

#include "base/result.h"

namespace vorn_cli {

// The longest access token the plug-in takes whole; a longer one is refused.
constexpr size_t kMaxAccessTokenBytes = 255;

// What "vorn login" obtained. expires_at is the access token's end, in Unix
// seconds; host is the API host the login was made for, and the only one it
// is ever sent to.
struct Credentials {
  std::string client_id;
  std::string client_secret;
  std::string access_token;
  std::string refresh_token;
  long long expires_at = 0;
  std::string host;
};

// $XDG_CONFIG_HOME/vorn, or ~/.config/vorn when XDG_CONFIG_HOME is unset,
// empty or not an absolute path. Empty when there is no home either.
std::string credentials_dir();
std::string credentials_path(const std::string &dir);  // <dir>/credentials.json

// Reads the file, checked as ssh checks a private key: a regular file owned
// by the user, mode 0600 or stricter; then its content: the client, a
// refresh token, an integer expires_at (one beyond the 64-bit range counts
// as never ending), a valid host, an access token of at most 255 bytes.
// VORN_E_NOT_FOUND (without a line) when there is no file; VORN_E_INVALID
// with one line (never the file's content) when it is damaged, unreadable or
// not private.
Result load_credentials(const std::string &dir, Credentials &out);

// True when the access token ends within margin_s seconds from now (or has no end stored).
bool ends_within(const Credentials &c, long long margin_s);

// The next credential file, made before the service is asked for what it
// will hold: a temporary file beside the old one (created exclusively with
// mode 0600), filled to kReservedBytes and flushed to disk. A full disk thus
// shows before a refresh spends the old refresh token or a login shows its
// code; commit then writes into room already held, flushes, renames the file
// over the old one (a replacement, never a rewrite in place) and flushes the
// directory. Without a commit the temporary file is removed.
class PendingCredentials {
 public:
  static constexpr size_t kReservedBytes = 8192;
  PendingCredentials() = default;
  ~PendingCredentials();
  PendingCredentials(const PendingCredentials &) = delete;
  PendingCredentials &operator=(const PendingCredentials &) = delete;

  // Creates dir (0700) when needed and the temporary file (VORN_E_FAILED when it cannot).
  Result reserve(const std::string &dir);
  // Call it while holding the lock.
  Result commit(const Credentials &c);

 private:
  void drop();
  int fd_ = -1;
  std::string dir_;
  std::string tmp_;
};


// Removes the file; a missing file is no failure. Call it while holding the lock.
Result remove_credentials(const std::string &dir);

// An exclusive flock on <dir>/credentials.lock for as long as it lives; it
// creates the directory (0700) when needed. Every read-modify-write of the
// file happens under it, so two vorn processes never lose a rotated token.
// It waits for another holder at most kLockWaitS seconds, and not at all
// once a SignalCatcher has caught a signal; it is not held then.
class CredentialsLock {
 public:
  static constexpr int kLockWaitS = 10;
  explicit CredentialsLock(const std::string &dir);
  ~CredentialsLock();
  CredentialsLock(const CredentialsLock &) = delete;
  CredentialsLock &operator=(const CredentialsLock &) = delete;
  // VORN_OK while it is held, else VORN_E_FAILED and why not.
  const Result &state() const { return state_; }

 private:
  int fd_ = -1;
  Result state_;
};

// Creates dir and any missing parent with mode 0700; the directory itself is
// narrowed to 0700 when it already exists with wider rights.
Result make_private_dir(const std::string &dir);

}  // namespace vorn_cli

#endif  // VORN_TOOL_CREDENTIALS_H
