// stored_login.h - the stored login: the plug-in's OAuth settings from the
// credential file, with the access token refreshed when it is about to end
// or refused; and the plug-in call that refreshes it on the way.
#ifndef VORN_TOOL_STORED_LOGIN_H
#define VORN_TOOL_STORED_LOGIN_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "account/credentials.h"
#include "account/oauth.h"
#include "account/settings.h"
#include "base/result.h"
#include "service/plugin.h"
#include "transport/io_tap.h"

namespace vorn_cli {

// An access token that ends within this many seconds is refreshed before use.
constexpr long long kRefreshMarginS = 5 * 60;

// How long a refresh under way may still run after Ctrl-C, so that tokens
// already on their way are stored rather than lost.
constexpr std::chrono::milliseconds kRefreshGrace{400};

// What a run addressed to host says while the stored login is for stored.
std::string no_login_for(const std::string &host, const std::string &stored);

class StoredLogin {
 public:
  // Reads the credential file: VORN_E_NOT_FOUND (without a line) when there
  // is none, VORN_E_INVALID with one line when it is damaged, unreadable or
  // not private.
  Result load();
  bool active() const { return active_; }
  // The host the login was made for: the only one its tokens go to.
  const std::string &host() const { return creds_.host; }

  // The settings the plug-in gets (see login_settings).
  Settings settings() const { return login_settings(creds_); }

  // Before the first plug-in call: refreshes the access token when it ends
  // within kRefreshMarginS. io must address the login's host.
  Result ensure_fresh(const vorn_io *io);

  // After the service refused the access token: refreshes it, unless another
  // vorn process has stored a fresh one meanwhile, which is then taken.
  Result renew_refused(const vorn_io *io);

 private:
  // Under the lock: re-reads the file, and refreshes unless it now holds a
  // fresh token other than refused (empty: any fresh token will do). Ctrl-C
  // and the like are caught meanwhile (see signals.h): the file then keeps
  // either the old tokens or, when they had arrived, the new ones, and the
  // result is a failure unless the refresh completed.
  Result refresh(const vorn_io *io, const std::string &refused);
  Result refresh_locked(const vorn_io *io, const std::string &refused);
  // Stores what a token answer brought; VORN_OK when its access token is usable.
  Result take_answer(Credentials now, const TokenSet &t, PendingCredentials &pending);

  bool active_ = false;
  std::string dir_;
  Credentials creds_;
};

// A transport table that forwards to another and notes whether a POST was
// sent: a change to the account (the plug-in removes a transfer only after
// adding one, so a removal always comes after a POST).
class WriteWatch : public IoTap {
 public:
  explicit WriteWatch(const vorn_io *inner) : IoTap(inner) {}
  bool wrote() const { return wrote_.load(); }
  void reset() { wrote_.store(false); }

 private:
  void on_post(const char *) noexcept override { wrote_.store(true); }
  std::atomic<bool> wrote_{false};
};

using SettingsOp = std::function<int32_t(const Settings &settings, char *area, int32_t size)>;

// Runs one plug-in operation over watch's table. With an active stored login,
// an operation that ends in VORN_E_AUTH leads to one refresh; it is then run
// once more, unless it had sent a change to the account: that refusal is
// reported as it is (with a note), so that nothing is ever added twice. A
// refresh that fails becomes the outcome (saying "run vorn login" when the
// service refused it).
Outcome call_with_login(const Plugin &p, StoredLogin &login, WriteWatch &watch, const Settings &settings,
                        const SettingsOp &op);

}  // namespace vorn_cli

#endif  // VORN_TOOL_STORED_LOGIN_H
