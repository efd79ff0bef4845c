// account.cpp - key sources and the stored login.
#include "account.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "oauth.h"

namespace vorn_cli {

// Names every key source the tool tries, for the usage error.
const char kNoKeyMessage[] =
    "no account key: run vorn login, or pass --api-key-file FILE, set VORN_API_KEY, or pass --settings FILE";

namespace {

// The key limit. The reader asks for one byte more so it can tell an oversize file from a full
// one.
constexpr size_t kMaxKeyBytes = 4096;

// Holds back SIGINT, SIGTERM, SIGHUP and SIGQUIT for as long as it lives; one
// that came meanwhile is delivered when it ends.
class SignalsHeld {
 public:
  // pthread_sigmask changes the mask of the calling thread only. The previous mask is saved in
  // old_ and restored by the destructor, which lets any held signal arrive then.
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld &) = delete;
  SignalsHeld &operator=(const SignalsHeld &) = delete;

 private:
  sigset_t old_;
};

// Strips space, tab, CR and LF from both ends. For example, "  abc\n" becomes "abc", and text that
// is all white space becomes empty.
std::string trimmed(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

bool read_api_key_file(const std::string &path, std::string &key, std::string &why) {
  bool from_stdin = path == "-";
  const std::string name = from_stdin ? std::string("standard input") : "the key file " + path;
  FILE *f = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) {
    why = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  // A buffer of 4097 bytes. When fread fills it, n exceeds kMaxKeyBytes and the file is refused
  // without reading the rest.
  std::string text(kMaxKeyBytes + 1, '\0');
  size_t n = std::fread(&text[0], 1, text.size(), f);
  bool failed = std::ferror(f) != 0;
  // errno is captured before fclose, which could overwrite it. Standard input is never closed.
  int err = errno;
  if (!from_stdin) std::fclose(f);
  if (failed) {
    why = "cannot read " + name + ": " + (err == EISDIR ? "it is a directory" : std::strerror(err));
    return false;
  }
  if (n > kMaxKeyBytes) {
    why = name + " is larger than 4 KiB: it holds no API key";
    return false;
  }
  text.resize(n);
  key = trimmed(text);
  if (key.empty()) {
    why = name + " is empty: it holds no API key";
    return false;
  }
  return true;
}

std::string default_api_host(const Plugin &p) {
  std::string base = p.base_url ? p.base_url() : "";
  const std::string scheme = "https://";
  if (base.compare(0, scheme.size(), scheme) != 0) return std::string();
  return base.substr(scheme.size(), base.find('/', scheme.size()) - scheme.size());
}

// The login becomes active only when the file loaded fully. A missing or damaged file leaves it
// inactive.
bool StoredLogin::load(std::string &why) {
  why.clear();
  dir_ = credentials_dir();
  LoadResult r = load_credentials(dir_, creds_, why);
  active_ = r == LoadResult::kLoaded;
  return active_;
}

// host_override_ wins over the stored host. Host is left out when both are empty. Every value goes
// through json_quote.
std::string StoredLogin::settings() const {
  const std::string &host = host_override_.empty() ? creds_.host : host_override_;
  std::string s = "{\"ClientId\":" + json_quote(creds_.client_id) +
                  ",\"ClientSecret\":" + json_quote(creds_.client_secret) +
                  ",\"refresh_token\":" + json_quote(creds_.refresh_token) +
                  ",\"access_token\":" + json_quote(creds_.access_token);
  if (!host.empty()) s += ",\"Host\":" + json_quote(host);
  return s + "}";
}

// The token counts as fresh when it is non-empty and more than kRefreshMarginS (300 s) remain. One
// ending in 200 s is refreshed. An empty refused lets refresh accept any fresh token it finds.
int32_t StoredLogin::ensure_fresh(const vorn_io *io, const std::string &api_host, std::string &error) {
  if (!creds_.access_token.empty() && creds_.expires_at - static_cast<long long>(std::time(nullptr)) > kRefreshMarginS)
    return VORN_OK;
  return refresh(io, api_host, std::string(), error);
}

// The current token is passed as refused, so finding the same token again in the file does not
// count as fresh.
int32_t StoredLogin::renew_refused(const vorn_io *io, const std::string &api_host, std::string &error) {
  return refresh(io, api_host, creds_.access_token, error);
}

// held is declared before lock, so it is destroyed after it. The signals stay held until the lock
// is released as well.
int32_t StoredLogin::refresh(const vorn_io *io, const std::string &api_host, const std::string &refused,
                             std::string &error) {
  // Once the service has rotated the refresh token, only the file keeps the
  // new one: Ctrl-C and the like wait until it is written.
  SignalsHeld held;
  CredentialsLock lock(dir_);
  if (!lock.held()) {
    error = lock.error();
    return VORN_E_FAILED;
  }
  Credentials now;
  std::string why;
  LoadResult r = load_credentials(dir_, now, why);
  // A file that vanished asks for a new login (VORN_E_AUTH), while a damaged one is reported as
  // invalid.
  if (r == LoadResult::kAbsent) {
    error = "the stored login was removed meanwhile; run vorn login";
    return VORN_E_AUTH;
  }
  if (r == LoadResult::kDamaged) {
    error = why;
    return VORN_E_INVALID;
  }
  // Another process may have refreshed while this one waited for the lock:
  // its tokens are then the current ones, and the old refresh token is spent.
  bool fresh = !now.access_token.empty() &&
               now.expires_at - static_cast<long long>(std::time(nullptr)) > kRefreshMarginS;
  // A fresh token equal to the refused one is still refreshed.
  if (fresh && (refused.empty() || now.access_token != refused)) {
    creds_ = now;
    return VORN_OK;
  }
  TokenSet t;
  // The refresh token comes from the file just read, not from creds_, since another process may
  // have rotated it.
  int32_t rc = request_tokens(io, api_host, now.client_id, now.client_secret, now.refresh_token, t, why);
  if (rc == VORN_E_AUTH) {
    error = "the service refused to refresh the stored login (" + why + "); run vorn login";
    return rc;
  }
  if (rc != VORN_OK) {
    error = "the stored login could not be refreshed: " + why;
    return rc;
  }
  now.access_token = t.access_token;
  now.refresh_token = t.refresh_token;
  // The expiry is the local clock at receipt plus expires_in seconds.
  now.expires_at = static_cast<long long>(std::time(nullptr)) + t.expires_in_s;
  // creds_ takes the new tokens before storing, so this run can go on even when storing fails.
  creds_ = now;
  if (!store_credentials(dir_, now, why)) {
    // The old refresh token is spent now; only this run can use the new one.
    error = "the refreshed login could not be stored (" + why + "); run vorn login";
    return VORN_E_FAILED;
  }
  return VORN_OK;
}

// There is at most one retry. Only VORN_E_AUTH with an active login triggers it, and a second
// VORN_E_AUTH is returned as it is. The retry uses the renewed settings, not the caller's
// settings.
Outcome call_with_login(const Plugin &p, StoredLogin &login, const vorn_io *io, const std::string &api_host,
                        const std::string &settings, const SettingsOp &op) {
  Outcome r = call_plugin(p, [&](char *area, int32_t size) { return op(settings.c_str(), area, size); });
  if (r.code != VORN_E_AUTH || !login.active()) return r;
  std::string error;
  int32_t rc = login.renew_refused(io, api_host, error);
  if (rc != VORN_OK) {
    Outcome failed;
    failed.code = rc;
    failed.error = error;
    return failed;
  }
  std::string renewed = login.settings();
  return call_plugin(p, [&](char *area, int32_t size) { return op(renewed.c_str(), area, size); });
}

}  // namespace vorn_cli
