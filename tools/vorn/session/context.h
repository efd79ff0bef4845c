// context.h - what every command shares: the global options, the failure
// that ends a run, and the context that makes the plug-in, the settings and
// the transport on first use.
#ifndef VORN_TOOL_CONTEXT_H
#define VORN_TOOL_CONTEXT_H

#include <memory>
#include <string>

#include "account/stored_login.h"
#include "service/plugin.h"
#include "session/host.h"

namespace vorn_cli {

// The options every command takes, before or after its name.
struct GlobalOptions {
  std::string plugin;
  std::string settings_file;
  std::string api_key;
  std::string api_key_file;
  std::string host;
  std::string cacert;
  long timeout = 60;
  bool json = false;
  bool verbose = false;
  bool no_retry = false;
  bool key_given = false;   // --api-key was on the command line
  bool host_given = false;  // --host was on the command line
};

// A failure that ends the run: one line "vorn: NAME: text" on standard error
// and the exit status. Thrown by the context and by the commands' checks.
struct Failure {
  int status;
  std::string name;
  std::string text;
};

// The tool's own input is wrong: VORN_E_INVALID, exit status 1.
Failure invalid_input(const std::string &text);
// The command line breaks its grammar: "usage", exit status 1.
Failure usage_failure(const std::string &text);

class CurlTransport;

// What the commands share; each part is made on first use, so a command
// that needs no plug-in, settings or network never makes them.
class Context {
 public:
  explicit Context(const GlobalOptions &options);
  ~Context();
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;

  const GlobalOptions &options() const { return options_; }
  // The plug-in (--plugin, else the default); a plug-in that does not load is a Failure.
  const Plugin &plugin();
  // The account settings as the plug-in takes them (see settings.h).
  const std::string &settings();
  // The HTTPS transport, addressed to the API host of the settings.
  const vorn_io *transport();
  // The same for a command without account settings (one that signs in,
  // say): requests to https://<api_host>/rest/1.0/... and /oauth/v2/... are
  // paced as the API's. redact shows URLs (default: the plug-in's vorn_redact).
  const vorn_io *transport(const std::string &api_host, const char *(*redact)(const char *) = nullptr);
  // Runs one plug-in operation with the settings over the transport. With
  // the stored login, its access token is refreshed first when it ends
  // within five minutes, and once more after VORN_E_AUTH, and the operation
  // is then repeated once unless it had sent a change (see account.h). A
  // refresh that fails before the first call is a Failure, and so is a
  // signal caught during a refresh (exit status 128 + its number).
  Outcome call(const SettingsOp &op);
  // Why the transport refused a torrent file a link answered with; empty when it refused none.
  std::string refused_torrent() const;

 private:
  const GlobalOptions &options_;
  Plugin plugin_;
  bool plugin_loaded_ = false;
  std::string settings_;
  bool settings_built_ = false;
  StoredLogin login_;
  bool login_fresh_ = false;
  bool curl_ready_ = false;
  std::unique_ptr<CurlTransport> transport_;
  std::unique_ptr<WriteWatch> watch_;  // the table handed out: transport_'s, watched for changes sent
};

}  // namespace vorn_cli

#endif  // VORN_TOOL_CONTEXT_H
