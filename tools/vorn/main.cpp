// main.cpp - the vorn command-line host: parses the global options, wires the
// command table and runs the one command given.
#include <CLI/CLI.hpp>
#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include "base/version.h"
#include "commands/command.h"
#include "transport/cacert.h"
#include "transport/host_name.h"

namespace vorn_cli {
namespace {

// A CLI11 check from one of the tool's: the line it says, or nothing.
CLI::Validator checked_by(Result (*check)(const std::string &), const std::string &name) {
  return CLI::Validator([check](std::string &value) { return check(value).error; }, name);
}

void add_global_options(CLI::App &app, GlobalOptions &o) {
  app.set_version_flag("--version", std::string("vorn ") + VORN_TOOL_VERSION,
                       "Print the versions of the tool, the plug-in, libcurl and its TLS library, and exit");
  app.add_option("--plugin", o.plugin, "Plug-in to load (default: libvorn.so beside this program, else the installed one)");
  app.add_option("--settings", o.settings_file, "Account settings: the JSON file a host passes");
  app.add_option("--api-key-file", o.api_key_file, "Read the account API key from FILE ('-': standard input), one line");
  app.add_option("--api-key", o.api_key,
                 "Account API key (default: $VORN_API_KEY). Other users of this machine can read it in the "
                 "process list: prefer --api-key-file, VORN_API_KEY or vorn login");
  app.add_option("--host", o.host, "Service host name, with a port if needed")->check(checked_by(check_host, ""));
  app.add_option("--cacert", o.cacert, "Extra CA certificate (PEM) to trust besides the system's")
      ->check(checked_by(check_cacert, "FILE"));
  app.add_option("--timeout", o.timeout,
                 "Most seconds one request may take, its redirects included (default 60); waits for the "
                 "rate limit come on top")
      ->check(CLI::Range(1, 3600));
  app.add_flag("--no-retry", o.no_retry,
               "Report an answer of 429 (too many requests) at once instead of waiting and retrying up to 3 times");
  app.add_flag("--json", o.json, "Print the plug-in's JSON answer untouched");
  app.add_flag("-v,--verbose", o.verbose, "Print each request, its URL redacted, and each wait on standard error");
  // A later --plugin, --settings, --api-key, ... replaces an earlier one, so a
  // wrapper script can give defaults that the command line overrides.
  for (CLI::Option *opt : app.get_options())
    if (opt->get_expected_max() == 1) opt->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

std::string unknown_command(const std::string &typed) {
  std::string best = closest_command(typed);
  return "unknown command: " + typed + (best.empty() ? std::string() : "; did you mean " + best + "?");
}

int run(int argc, char **argv) {
  GlobalOptions o;
  CLI::App app{"vorn: browse a Real-Debrid account through the vorn plug-in, as a media player would.", "vorn"};
  add_global_options(app, o);
  app.require_subcommand(1);
  app.fallthrough();

  std::vector<std::unique_ptr<Command>> table = command_table();
  std::vector<std::pair<CLI::App *, Command *>> wired = wire_commands(app, table);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion &) {
    // The options are stored only once the parse ends: a --plugin before --version is read here.
    CLI::Option *plugin = app.get_option("--plugin");
    if (plugin->count() > 0) o.plugin = plugin->as<std::string>();
    Context ctx(o);
    return print_version(ctx);
  } catch (const CLI::ParseError &e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    std::vector<std::string> rest = app.remaining();
    bool unknown = app.get_subcommands().empty() && !rest.empty() && rest[0][0] != '-';
    print_error("usage", (unknown ? unknown_command(rest[0]) : std::string(e.what())) + " (see vorn --help)");
    return kExitUsage;
  }
  o.key_given = app.get_option("--api-key")->count() > 0;
  o.host_given = app.get_option("--host")->count() > 0;

  Context ctx(o);
  try {
    for (const auto &w : wired)
      if (w.first->parsed()) return w.second->run(ctx);
    return kExitUsage;  // require_subcommand(1) leaves no way here
  } catch (const Failure &f) {
    print_error(f.name.c_str(), f.text);
    return f.status;
  }
}

}  // namespace
}  // namespace vorn_cli

int main(int argc, char **argv) {
  // A reader that goes away (vorn ls | head -1) ends the run quietly, as it
  // ends cat or ls: by the default action of SIGPIPE, whatever the parent set.
  std::signal(SIGPIPE, SIG_DFL);
  int status = vorn_cli::kExitFailed;
  try {
    status = vorn_cli::run(argc, argv);
  } catch (const std::exception &e) {
    vorn_cli::print_error("error", e.what());
  } catch (...) {
    vorn_cli::print_error("error", "unexpected failure");
  }
  return vorn_cli::finish_output(status);
}
