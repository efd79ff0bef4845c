// context.h - what every command shares: the global options, the failure
// that ends a run, and the context that makes the plug-in, the settings and
// the transport on first use.
#ifndef VORN_TOOL_CONTEXT_H
#define VORN_TOOL_CONTEXT_H

#include <memory>
#include <string>

#include "account/settings.h"
#include "account/stored_login.h"
#include "base/result.h"
#include "service/plugin.h"

namespace vorn_cli {

// The options every command takes, before or after its name.
struct GlobalOptions : AccountOptions {
  std::string plugin;
  std::string cacert;
  long timeout = 60;
  bool json = false;
  bool verbose = false;
  bool no_retry = false;
};

// A failure that ends the run: one line "vorn: NAME: text" on standard error
// and the exit status. Thrown by the context and by the commands' checks.
struct Failure {
  int status;
  std::string name;
  std::string text;
};

// The failure of a result: its code's name and exit status.
Failure failure_of(const Result &r);
// Throws the failure of a result that is no success.
void require(const Result &r);
// The tool's own input is wrong: VORN_E_INVALID, exit status 1.
Failure invalid_input(const std::string &text);
// The command line breaks its grammar: "usage", exit status 1.
Failure usage_failure(const std::string &text);

class CurlTransport;

// What the commands share; each part is made on first use, so a command
// that needs no plug-in, settings or network never makes them. A run talks
// to one API host through one transport.
class Context {
 public:
  explicit Context(const GlobalOptions &options);
  // The test hook: the plug-in given, and every request through io whatever
  // its host, in place of the plug-in loaded from --plugin and the HTTPS
  // transport.
  Context(const GlobalOptions &options, const Plugin &plugin, const vorn_io *io);
  ~Context();
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;

  const GlobalOptions &options() const { return options_; }
  // The plug-in (--plugin, else the default); a plug-in that does not load is a Failure.
  const Plugin &plugin();
  // The account settings as the plug-in takes them (see settings.h).
  const Settings &settings();
  // The API host the settings address: theirs, else the plug-in's default.
  std::string api_host();
  // The transport, addressed to the API host of the settings.
  const vorn_io *transport();
  // The same for a command without account settings (one that signs in,
  // say): requests to https://<api_host>/rest/1.0/... and /oauth/v2/... are
  // paced as the API's. redact shows URLs (default: the plug-in's
  // vorn_redact). Asking for another host or redaction than the transport
  // already made has is a fault of the tool (std::logic_error).
  const vorn_io *transport(const std::string &api_host, const char *(*redact)(const char *) = nullptr);
  // Runs one plug-in operation with the settings over the transport. With
  // the stored login, its access token is refreshed first when it ends
  // within five minutes, and once more after VORN_E_AUTH, and the operation
  // is then repeated once unless it had sent a change (see stored_login.h).
  // A refresh that fails before the first call is a Failure, and so is a
  // signal caught during a refresh (exit status 128 + its number).
  Outcome call(const SettingsOp &op);
  // Why the transport refused a torrent file a link answered with; empty when it refused none.
  std::string refused_torrent() const;

  // The host login and logout address: --host, else the stored login's, else the plug-in's default.
  std::string login_host(const std::string &stored_host);
  // The transport for the OAuth requests to host: URLs shown with the OAuth
  // secrets masked as well as the account token.
  const vorn_io *login_transport(const std::string &host);

 private:
  const vorn_io *make_transport(const std::string &api_host, const char *(*redact)(const char *));

  const GlobalOptions &options_;
  Plugin plugin_;
  bool plugin_loaded_ = false;
  Settings settings_;
  bool settings_built_ = false;
  StoredLogin login_;
  bool login_fresh_ = false;
  const vorn_io *given_io_ = nullptr;  // the test hook's transport
  bool curl_ready_ = false;
  std::unique_ptr<CurlTransport> curl_;
  // The transport handed out: the HTTPS one's or the given one, watched for
  // changes sent, and the host and redaction it was made for.
  std::unique_ptr<WriteWatch> watch_;
  std::string host_;
  const char *(*redact_)(const char *) = nullptr;
};

}  // namespace vorn_cli

#endif  // VORN_TOOL_CONTEXT_H
