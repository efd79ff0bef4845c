// account.cpp - key sources and the stored login.
#include "account/stored_login.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "service/input_checks.h"
#include "base/signals.h"

namespace vorn_cli {

const char kNoKeyMessage[] =
    "no account key: run vorn login, or pass --api-key-file FILE, set VORN_API_KEY, or pass --settings FILE";

namespace {

constexpr size_t kMaxKeyBytes = 4096;

std::string trimmed(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Why a key file's trimmed text is no API key; empty when it is one.
std::string key_problem(const std::string &key, const std::string &name) {
  if (key[0] == '{' || key[0] == '[')
    return name + " holds JSON, not an API key: a settings file goes to --settings";
  if (key.find_first_of("\r\n") != std::string::npos)
    return name + " holds more than one line: it must hold the API key alone";
  for (unsigned char c : key)
    if (c <= ' ' || c >= 0x7f) return name + " must hold the API key alone, as one line of printable ASCII";
  return std::string();
}

// Why a refresh stopped when a signal came; what the file holds then.
std::string stopped(bool stored) {
  return stored ? "stopped; the refreshed login was stored" : "stopped; the stored login was left as it was";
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
  std::string text(kMaxKeyBytes + 1, '\0');
  size_t n = std::fread(&text[0], 1, text.size(), f);
  bool failed = std::ferror(f) != 0;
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
  why = key.empty() ? name + " is empty: it holds no API key" : key_problem(key, name);
  if (!why.empty()) key.clear();
  return why.empty();
}

std::string default_api_host(const Plugin &p) {
  std::string base = p.base_url ? p.base_url() : "";
  const std::string scheme = "https://";
  if (base.compare(0, scheme.size(), scheme) != 0) return std::string();
  return base.substr(scheme.size(), base.find('/', scheme.size()) - scheme.size());
}

std::string no_login_for(const std::string &host, const std::string &stored) {
  return "there is no login for " + host + " (the stored login is for " + stored + ")";
}

bool StoredLogin::load(std::string &why) {
  why.clear();
  dir_ = credentials_dir();
  LoadResult r = load_credentials(dir_, creds_, why);
  active_ = r == LoadResult::kLoaded;
  return active_;
}

std::string StoredLogin::settings() const {
  return "{\"ClientId\":" + json_quote(creds_.client_id) + ",\"ClientSecret\":" + json_quote(creds_.client_secret) +
         ",\"refresh_token\":" + json_quote(creds_.refresh_token) +
         ",\"access_token\":" + json_quote(creds_.access_token) + ",\"Host\":" + json_quote(creds_.host) + "}";
}

int32_t StoredLogin::ensure_fresh(const vorn_io *io, std::string &error) {
  if (!ends_within(creds_, kRefreshMarginS)) return VORN_OK;
  return refresh(io, std::string(), error);
}

int32_t StoredLogin::renew_refused(const vorn_io *io, std::string &error) {
  return refresh(io, creds_.access_token, error);
}

int32_t StoredLogin::refresh(const vorn_io *io, const std::string &refused, std::string &error) {
  SignalCatcher catcher(kRefreshGrace);
  int32_t rc = refresh_locked(io, refused, error);
  if (rc == VORN_OK && caught_signal() != 0) {
    error = stopped(true);
    return VORN_E_FAILED;
  }
  return rc;
}

int32_t StoredLogin::refresh_locked(const vorn_io *io, const std::string &refused, std::string &error) {
  CredentialsLock lock(dir_);
  if (!lock.held()) {
    error = lock.error();
    return VORN_E_FAILED;
  }
  Credentials now;
  std::string why;
  LoadResult r = load_credentials(dir_, now, why);
  if (r == LoadResult::kAbsent) {
    error = "the stored login was removed meanwhile; run vorn login";
    return VORN_E_AUTH;
  }
  if (r == LoadResult::kDamaged) {
    error = why;
    return VORN_E_INVALID;
  }
  if (host_key(now.host) != host_key(creds_.host)) {
    error = "the stored login was replaced meanwhile by one for " + now.host + "; run the command again";
    return VORN_E_FAILED;
  }
  // Another process may have refreshed while this one waited for the lock:
  // its tokens are then the current ones, and the old refresh token is spent.
  if (!ends_within(now, kRefreshMarginS) && (refused.empty() || now.access_token != refused)) {
    creds_ = now;
    return VORN_OK;
  }
  // The refresh spends the old refresh token: room for the new one first.
  PendingCredentials pending;
  if (!pending.reserve(dir_, why)) {
    error = "the stored login cannot be refreshed: " + why + "; it was left as it was";
    return VORN_E_FAILED;
  }
  if (caught_signal() != 0) {
    error = stopped(false);
    return VORN_E_FAILED;
  }
  TokenSet t;
  int32_t rc = request_tokens(io, now.host, now.client_id, now.client_secret, now.refresh_token, t, why);
  if (rc != VORN_OK && caught_signal() != 0) {
    error = stopped(false);
    return VORN_E_FAILED;
  }
  if (rc == VORN_E_AUTH) {
    error = "the service refused to refresh the stored login (" + why + "); run vorn login";
    return rc;
  }
  if (rc != VORN_OK) {
    error = "the stored login could not be refreshed: " + why;
    return rc;
  }
  return take_answer(now, t, pending, error);
}

int32_t StoredLogin::take_answer(Credentials now, const TokenSet &t, PendingCredentials &pending,
                                 std::string &error) {
  // Whatever else the answer lacks, a refresh token it carries is the only
  // one that works now; without one, the service kept the old one.
  bool rotated = !t.refresh_token.empty();
  if (rotated) now.refresh_token = t.refresh_token;
  std::string problem = access_token_problem(t);
  if (problem.empty()) {
    now.access_token = t.access_token;
    now.expires_at = static_cast<long long>(std::time(nullptr)) + t.expires_in_s;
  } else {
    now.access_token.clear();  // the next run refreshes again
    now.expires_at = 0;
  }
  std::string why;
  bool stored = (!rotated && !problem.empty()) || pending.commit(now, why);
  creds_ = now;
  if (!stored) {
    // Cannot happen short of a failing disk: the room was held before the refresh.
    error = "the refreshed login could not be stored (" + why + "); run vorn login";
    return VORN_E_FAILED;
  }
  if (!problem.empty()) {
    error = "the service's answer to the refresh was refused: " + problem +
            (rotated ? "; the new refresh token it gave was stored" : "; the stored login was left as it was");
    return VORN_E_FAILED;
  }
  return VORN_OK;
}

WriteWatch::WriteWatch(const vorn_io *inner) : inner_(inner), table_{this, get, post, inner->free ? release : nullptr} {}

void WriteWatch::release(void *user, char *text) {
  const vorn_io *in = static_cast<WriteWatch *>(user)->inner_;
  in->free(in->user, text);
}

int WriteWatch::get(void *user, const char *url, char **body, int32_t *status, char **error) {
  const vorn_io *in = static_cast<WriteWatch *>(user)->inner_;
  return in->get(in->user, url, body, status, error);
}

int WriteWatch::post(void *user, const char *url, const char *form, const char *type, char **body, int32_t *status,
                     char **error) {
  WriteWatch *self = static_cast<WriteWatch *>(user);
  self->wrote_.store(true);
  return self->inner_->post(self->inner_->user, url, form, type, body, status, error);
}

Outcome call_with_login(const Plugin &p, StoredLogin &login, WriteWatch &watch, const std::string &settings,
                        const SettingsOp &op) {
  watch.reset();
  Outcome r = call_plugin(p, [&](char *area, int32_t size) { return op(settings.c_str(), area, size); });
  if (r.code != VORN_E_AUTH || !login.active()) return r;
  std::string error;
  int32_t rc = login.renew_refused(watch.inner(), error);
  if (watch.wrote() && caught_signal() == 0) {
    // The account may have changed before the refusal: running it again could add a transfer twice.
    r.error += rc == VORN_OK ? " (not repeated, since a change had already been sent to the account; the stored "
                               "login was refreshed for the next run)"
                             : " (not repeated, since a change had already been sent to the account); " + error;
    return r;
  }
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
