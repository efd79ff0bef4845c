// account.h - where the account key comes from when no settings file names
// it, and the stored login: the plug-in's OAuth settings from the credential
// file, with the access token refreshed when it is about to end or refused.
#ifndef VORN_TOOL_ACCOUNT_H
#define VORN_TOOL_ACCOUNT_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "account/credentials.h"
#include "session/host.h"
#include "account/oauth.h"
#include "service/plugin.h"

namespace vorn_cli {

// An access token that ends within this many seconds is refreshed before use.
constexpr long long kRefreshMarginS = 5 * 60;

// How long a refresh under way may still run after Ctrl-C, so that tokens
// already on their way are stored rather than lost.
constexpr std::chrono::milliseconds kRefreshGrace{400};

// The usage error when no source gives a key.
extern const char kNoKeyMessage[];

// Reads the key from a file, or from standard input for "-": at most 4 KiB,
// surrounding white space (a trailing newline) removed, then one line of
// printable ASCII without blanks, and not JSON (a settings file belongs to
// --settings). false with one line in why otherwise.
bool read_api_key_file(const std::string &path, std::string &key, std::string &why);

// The host of the plug-in's own base URL ("https://<host>/rest/1.0"); empty when it has none.
std::string default_api_host(const Plugin &p);

// What a run addressed to host says while the stored login is for stored.
std::string no_login_for(const std::string &host, const std::string &stored);

class StoredLogin {
 public:
  // Reads the credential file. false with why empty when there is none, with
  // one line in why when it is damaged, unreadable or not private.
  bool load(std::string &why);
  bool active() const { return active_; }
  // The host the login was made for: the only one its tokens go to.
  const std::string &host() const { return creds_.host; }

  // The settings the plug-in gets: ClientId, ClientSecret, refresh_token,
  // access_token and Host (the login's own).
  std::string settings() const;

  // Before the first plug-in call: refreshes the access token when it ends
  // within kRefreshMarginS. io must address the login's host.
  int32_t ensure_fresh(const vorn_io *io, std::string &error);

  // After the service refused the access token: refreshes it, unless another
  // vorn process has stored a fresh one meanwhile, which is then taken.
  int32_t renew_refused(const vorn_io *io, std::string &error);

 private:
  // Under the lock: re-reads the file, and refreshes unless it now holds a
  // fresh token other than refused (empty: any fresh token will do). Ctrl-C
  // and the like are caught meanwhile (see signals.h): the file then keeps
  // either the old tokens or, when they had arrived, the new ones, and the
  // result is a failure unless the refresh completed.
  int32_t refresh(const vorn_io *io, const std::string &refused, std::string &error);
  int32_t refresh_locked(const vorn_io *io, const std::string &refused, std::string &error);
  // Stores what a token answer brought; VORN_OK when its access token is usable.
  int32_t take_answer(Credentials now, const TokenSet &t, PendingCredentials &pending, std::string &error);

  bool active_ = false;
  std::string dir_;
  Credentials creds_;
};

// A transport table that forwards to another and notes whether a POST was
// sent: a change to the account (the plug-in removes a transfer only after
// adding one, so a removal always comes after a POST).
class WriteWatch {
 public:
  explicit WriteWatch(const vorn_io *inner);
  WriteWatch(const WriteWatch &) = delete;
  WriteWatch &operator=(const WriteWatch &) = delete;
  const vorn_io *io() const { return &table_; }
  const vorn_io *inner() const { return inner_; }
  bool wrote() const { return wrote_.load(); }
  void reset() { wrote_.store(false); }

 private:
  static int get(void *user, const char *url, char **body, int32_t *status, char **error);
  static int post(void *user, const char *url, const char *form, const char *type, char **body, int32_t *status,
                  char **error);
  static void release(void *user, char *text);
  const vorn_io *inner_;
  vorn_io table_;
  std::atomic<bool> wrote_{false};
};

using SettingsOp = std::function<int32_t(const char *settings, char *area, int32_t size)>;

// Runs one plug-in operation over watch's table. With an active stored login,
// an operation that ends in VORN_E_AUTH leads to one refresh; it is then run
// once more, unless it had sent a change to the account: that refusal is
// reported as it is (with a note), so that nothing is ever added twice. A
// refresh that fails becomes the outcome (saying "run vorn login" when the
// service refused it).
Outcome call_with_login(const Plugin &p, StoredLogin &login, WriteWatch &watch, const std::string &settings,
                        const SettingsOp &op);

}  // namespace vorn_cli

#endif  // VORN_TOOL_ACCOUNT_H
