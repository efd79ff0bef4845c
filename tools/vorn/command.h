// command.h - the commands of the vorn tool as a table. Each command declares
// its own arguments and options and runs against a shared context, and adds
// itself to the table; main.cpp parses the global options and wires the
// table, so a new command is one file.
#ifndef VORN_TOOL_COMMAND_H
#define VORN_TOOL_COMMAND_H

#include <memory>
#include <string>
#include <vector>

#include "account.h"
#include "host.h"
#include "plugin.h"

namespace CLI {
class App;
}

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

class Command {
 public:
  virtual ~Command() = default;
  virtual const char *name() const = 0;
  // One line, shown in the help's command list.
  virtual const char *summary() const = 0;
  // Declares the command's arguments and options on its subcommand.
  virtual void add_options(CLI::App &app) = 0;
  // Runs the parsed command; returns the exit status or throws a Failure.
  virtual int run(Context &ctx) = 0;
};

// The help of vorn (command empty) or of one of its commands, as --help
// prints it; empty for a command there is none of.
std::string help_text(const std::string &command);

// The command a mistyped one was most likely meant to be; empty when none is close.
std::string closest_command(const std::string &typed);

// The plug-in's stream answer for an entry as entry_argument gives it (stream and get).
Outcome stream_entry(Context &ctx, const std::string &entry);

// "vorn version" and "vorn --version": the tool, the plug-in's path and
// version, libcurl and its TLS library. Returns the exit status.
int print_version(Context &ctx);

// Every command, in the order the help lists them.
std::vector<std::unique_ptr<Command>> command_table();

// Adds a command to the table; order places it in the help's list (lower
// first). A command registers itself in its own file with VORN_COMMAND, so a
// new command is one new file (cmd_<name>.cpp, picked up by the build).
bool register_command(int order, std::unique_ptr<Command> (*make)());

#define VORN_COMMAND(order, Type)                                       \
  static const bool vorn_command_registered = ::vorn_cli::register_command( \
      order, [] { return std::unique_ptr<::vorn_cli::Command>(new Type); })

}  // namespace vorn_cli

#endif  // VORN_TOOL_COMMAND_H
