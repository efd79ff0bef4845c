// command.h - the commands of the vorn tool as a table. Each command declares
// its own arguments and options and runs against a shared context, and adds
// itself to the table; main.cpp parses the global options and wires the
// table, so a new command is one file.
//
// The commands are the top of the tool: they may use every folder below
// (session, account, service, transport, terminal, base), and nothing there
// knows of them.
#ifndef VORN_TOOL_COMMAND_H
#define VORN_TOOL_COMMAND_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/exit_status.h"
#include "session/context.h"
#include "session/report.h"
#include "terminal/output.h"

namespace CLI {
class App;
}

namespace vorn_cli {

class Command {
 public:
  // summary: one line, shown in the help's command list; footer: what the
  // help shows after the options (notes, then examples).
  Command(const char *name, const char *summary, const char *footer)
      : name_(name), summary_(summary), footer_(footer) {}
  virtual ~Command() = default;
  const char *name() const { return name_; }
  const char *summary() const { return summary_; }
  const char *footer() const { return footer_; }
  // Declares the command's arguments and options on its subcommand.
  virtual void add_options(CLI::App &app) { (void)app; }
  // Runs the parsed command; returns the exit status or throws a Failure.
  virtual int run(Context &ctx) = 0;

 private:
  const char *name_;
  const char *summary_;
  const char *footer_;
};

// Adds each command of the table to app, in its order, with its options.
// Returns the pairs of subcommand and command; help_text and closest_command
// read app from then on.
std::vector<std::pair<CLI::App *, Command *>> wire_commands(CLI::App &app,
                                                            const std::vector<std::unique_ptr<Command>> &table);

// The help of vorn (command empty) or of one of its commands, as --help
// prints it; empty for a command there is none of.
std::string help_text(const std::string &command);

// The command a mistyped one was most likely meant to be; empty when none is close.
std::string closest_command(const std::string &typed);

// ENTRY of stream and SOURCE of get as the plug-in takes it (entry_argument),
// checked after the settings, so that a missing key is reported first.
std::string entry_of(Context &ctx, const std::string &arg);

// The plug-in's stream answer for an entry as entry_of gives it (stream and get).
Outcome stream_entry(Context &ctx, const std::string &entry);

// "vorn version" and "vorn --version": the tool, the plug-in's path and
// version, libcurl and its TLS library. Returns the exit status.
int print_version(Context &ctx);

// Every command, in the order the help lists them.
std::vector<std::unique_ptr<Command>> command_table();

// Adds a command to the table; order places it in the help's list (lower
// first). A command registers itself in its own file with VORN_COMMAND, so a
// new command is one new file (commands/<name>.cpp, picked up by the build).
bool register_command(int order, std::unique_ptr<Command> (*make)());

#define VORN_COMMAND(order, Type)                                       \
  static const bool vorn_command_registered = ::vorn_cli::register_command( \
      order, [] { return std::unique_ptr<::vorn_cli::Command>(new Type); })

}  // namespace vorn_cli

#endif  // VORN_TOOL_COMMAND_H
