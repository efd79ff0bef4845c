// stored_login.cpp - the stored login and its refresh.
#include "account/stored_login.h"

#include <ctime>

#include "base/signals.h"
#include "transport/host_name.h"

namespace vorn_cli {

namespace {

// Why a refresh stopped when a signal came; what the file holds then.
Result stopped(bool stored) {
  return failure(VORN_E_FAILED, stored ? "stopped; the refreshed login was stored"
                                       : "stopped; the stored login was left as it was");
}

}  // namespace

std::string no_login_for(const std::string &host, const std::string &stored) {
  return "there is no login for " + host + " (the stored login is for " + stored + ")";
}

Result StoredLogin::load() {
  dir_ = credentials_dir();
  Result r = load_credentials(dir_, creds_);
  active_ = r.ok();
  return r;
}

Result StoredLogin::ensure_fresh(const vorn_io *io) {
  if (!ends_within(creds_, kRefreshMarginS)) return Result();
  return refresh(io, std::string());
}

Result StoredLogin::renew_refused(const vorn_io *io) { return refresh(io, creds_.access_token); }

Result StoredLogin::refresh(const vorn_io *io, const std::string &refused) {
  SignalCatcher catcher(kRefreshGrace);
  Result r = refresh_locked(io, refused);
  if (r.ok() && caught_signal() != 0) return stopped(true);
  return r;
}

Result StoredLogin::refresh_locked(const vorn_io *io, const std::string &refused) {
  CredentialsLock lock(dir_);
  if (!lock.state().ok()) return lock.state();
  Credentials now;
  Result loaded = load_credentials(dir_, now);
  if (loaded.code == VORN_E_NOT_FOUND)
    return failure(VORN_E_AUTH, "the stored login was removed meanwhile; run vorn login");
  if (!loaded.ok()) return loaded;
  if (host_key(now.host) != host_key(creds_.host))
    return failure(VORN_E_FAILED,
                   "the stored login was replaced meanwhile by one for " + now.host + "; run the command again");
  // Another process may have refreshed while this one waited for the lock:
  // its tokens are then the current ones, and the old refresh token is spent.
  if (!ends_within(now, kRefreshMarginS) && (refused.empty() || now.access_token != refused)) {
    creds_ = now;
    return Result();
  }
  // The refresh spends the old refresh token: room for the new one first.
  PendingCredentials pending;
  Result room = pending.reserve(dir_);
  if (!room.ok())
    return failure(VORN_E_FAILED, "the stored login cannot be refreshed: " + room.error + "; it was left as it was");
  if (caught_signal() != 0) return stopped(false);
  TokenSet t;
  Result r = request_tokens(io, now.host, now.client_id, now.client_secret, now.refresh_token, t);
  if (!r.ok() && caught_signal() != 0) return stopped(false);
  if (r.code == VORN_E_AUTH)
    return failure(r.code, "the service refused to refresh the stored login (" + r.error + "); run vorn login");
  if (!r.ok()) return failure(r.code, "the stored login could not be refreshed: " + r.error);
  return take_answer(now, t, pending);
}

Result StoredLogin::take_answer(Credentials now, const TokenSet &t, PendingCredentials &pending) {
  // Whatever else the answer lacks, a refresh token it carries is the only
  // one that works now; without one, the service kept the old one.
  bool rotated = !t.refresh_token.empty();
  if (rotated) now.refresh_token = t.refresh_token;
  Result usable = check_access_token(t);
  if (usable.ok()) {
    now.access_token = t.access_token;
    now.expires_at = static_cast<long long>(std::time(nullptr)) + t.expires_in_s;
  } else {
    now.access_token.clear();  // the next run refreshes again
    now.expires_at = 0;
  }
  Result stored = !rotated && !usable.ok() ? Result() : pending.commit(now);
  creds_ = now;
  if (!stored.ok())  // cannot happen short of a failing disk: the room was held before the refresh
    return failure(VORN_E_FAILED, "the refreshed login could not be stored (" + stored.error + "); run vorn login");
  if (!usable.ok())
    return failure(VORN_E_FAILED, "the service's answer to the refresh was refused: " + usable.error +
                                      (rotated ? "; the new refresh token it gave was stored"
                                               : "; the stored login was left as it was"));
  return Result();
}

Outcome call_with_login(const Plugin &p, StoredLogin &login, WriteWatch &watch, const Settings &settings,
                        const SettingsOp &op) {
  watch.reset();
  Outcome r = call_plugin(p, [&](char *area, int32_t size) { return op(settings, area, size); });
  if (r.code != VORN_E_AUTH || !login.active()) return r;
  Result renewed = login.renew_refused(watch.inner());
  if (watch.wrote() && caught_signal() == 0) {
    // The account may have changed before the refusal: running it again could add a transfer twice.
    r.error += renewed.ok() ? " (not repeated, since a change had already been sent to the account; the stored "
                              "login was refreshed for the next run)"
                            : " (not repeated, since a change had already been sent to the account); " +
                                  renewed.error;
    return r;
  }
  if (!renewed.ok()) {
    Outcome failed;
    failed.code = renewed.code;
    failed.error = renewed.error;
    return failed;
  }
  Settings fresh = login.settings();
  return call_plugin(p, [&](char *area, int32_t size) { return op(fresh, area, size); });
}

}  // namespace vorn_cli
