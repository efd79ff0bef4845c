// account.h - where the account key comes from when no settings file names
// it, and the stored login: the plug-in's OAuth settings from the credential
// file, with the access token refreshed when it is about to end or refused.
#ifndef VORN_TOOL_ACCOUNT_H
#define VORN_TOOL_ACCOUNT_H

#include <cstdint>
#include <functional>
#include <string>

#include "credentials.h"
#include "host.h"
#include "plugin.h"

namespace vorn_cli {

// An access token that ends within this many seconds is refreshed before use.
constexpr long long kRefreshMarginS = 5 * 60;

// The usage error when no source gives a key.
extern const char kNoKeyMessage[];

// Reads the key from a file, or from standard input for "-": at most 4 KiB,
// surrounding white space (a trailing newline) removed. false with one line
// in why when it cannot be read or is empty.
bool read_api_key_file(const std::string &path, std::string &key, std::string &why);

// The host of the plug-in's own base URL ("https://<host>/rest/1.0"); empty when it has none.
std::string default_api_host(const Plugin &p);

class StoredLogin {
 public:
  // Reads the credential file. false with why empty when there is none, with
  // one line in why when it is damaged or unreadable.
  bool load(std::string &why);
  bool active() const { return active_; }

  // A --host given on the command line wins over the stored host.
  void set_host(const std::string &host) { host_override_ = host; }

  // The settings the plug-in gets: ClientId, ClientSecret, refresh_token,
  // access_token, and Host when one is known.
  std::string settings() const;

  // Before the first plug-in call: refreshes the access token when it ends
  // within kRefreshMarginS. api_host is where the OAuth endpoints are.
  int32_t ensure_fresh(const vorn_io *io, const std::string &api_host, std::string &error);

  // After the service refused the access token: refreshes it, unless another
  // vorn process has stored a fresh one meanwhile, which is then taken.
  int32_t renew_refused(const vorn_io *io, const std::string &api_host, std::string &error);

 private:
  // Under the lock: re-reads the file, and refreshes unless it now holds a
  // fresh token other than refused (empty: any fresh token will do).
  int32_t refresh(const vorn_io *io, const std::string &api_host, const std::string &refused, std::string &error);

  bool active_ = false;
  std::string dir_;
  std::string host_override_;
  Credentials creds_;
};

using SettingsOp = std::function<int32_t(const char *settings, char *area, int32_t size)>;

// Runs one plug-in operation. With an active stored login, an operation that
// ends in VORN_E_AUTH leads to one refresh and is then run once more; a
// refresh that fails becomes the outcome (saying "run vorn login" when the
// service refused it).
Outcome call_with_login(const Plugin &p, StoredLogin &login, const vorn_io *io, const std::string &api_host,
                        const std::string &settings, const SettingsOp &op);

}  // namespace vorn_cli

#endif  // VORN_TOOL_ACCOUNT_H
