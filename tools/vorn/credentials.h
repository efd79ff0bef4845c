// credentials.h - the login vorn keeps between runs: one JSON file, private
// to the user, replaced atomically under an advisory lock.
#ifndef VORN_TOOL_CREDENTIALS_H
#define VORN_TOOL_CREDENTIALS_H

#include <string>

namespace vorn_cli {

// What "vorn login" obtained. expires_at is the access token's end, in Unix seconds.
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

enum class LoadResult { kLoaded, kAbsent, kDamaged };

// Reads the file; kDamaged comes with one line in why (never the file's content).
LoadResult load_credentials(const std::string &dir, Credentials &out, std::string &why);

// Writes a temporary file beside the old one (created 0600, exclusive),
// flushes it to disk and renames it over the old one, then flushes the
// directory. Call it while holding the lock.
bool store_credentials(const std::string &dir, const Credentials &c, std::string &why);

// Removes the file; a missing file is no failure. Call it while holding the lock.
bool remove_credentials(const std::string &dir, std::string &why);

// An exclusive flock on <dir>/credentials.lock for as long as it lives; it
// creates the directory (0700) when needed. Every read-modify-write of the
// file happens under it, so two vorn processes never lose a rotated token.
class CredentialsLock {
 public:
  explicit CredentialsLock(const std::string &dir);
  ~CredentialsLock();
  CredentialsLock(const CredentialsLock &) = delete;
  CredentialsLock &operator=(const CredentialsLock &) = delete;
  bool held() const { return fd_ >= 0; }
  const std::string &error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

// Creates dir and any missing parent with mode 0700; the directory itself is
// narrowed to 0700 when it already exists with wider rights.
bool make_private_dir(const std::string &dir, std::string &why);

}  // namespace vorn_cli

#endif  // VORN_TOOL_CREDENTIALS_H
