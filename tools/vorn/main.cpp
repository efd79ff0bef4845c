// main.cpp - the vorn command-line host: parses the global options, wires the
// command table and runs the one command given.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands/command.h"
#include "session/host.h"
#include "service/input_checks.h"
#include "terminal/output.h"

#ifndef VORN_TOOL_VERSION
#define VORN_TOOL_VERSION "0"
#endif

namespace vorn_cli {
namespace {

void add_global_options(CLI::App &app, GlobalOptions &o) {
  app.set_version_flag("--version", std::string("vorn ") + VORN_TOOL_VERSION,
                       "Print the versions of the tool, the plug-in, libcurl and its TLS library, and exit");
  app.add_option("--plugin", o.plugin, "Plug-in to load (default: libvorn.so beside this program, else the installed one)");
  app.add_option("--settings", o.settings_file, "Account settings: the JSON file a host passes");
  app.add_option("--api-key-file", o.api_key_file, "Read the account API key from FILE ('-': standard input), one line");
  app.add_option("--api-key", o.api_key,
                 "Account API key (default: $VORN_API_KEY). Other users of this machine can read it in the "
                 "process list: prefer --api-key-file, VORN_API_KEY or vorn login");
  app.add_option("--host", o.host, "Service host name, with a port if needed")
      ->check(CLI::Validator([](std::string &host) { return host_problem(host); }, ""));
  app.add_option("--cacert", o.cacert, "Extra CA certificate (PEM) to trust besides the system's")
      ->check(CLI::Validator([](std::string &path) { return cacert_problem(path); }, "FILE"));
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

// The parsed command line, for help_text and closest_command.
CLI::App *g_app = nullptr;

// Edits that turn a into b (insertions, deletions, substitutions).
size_t edit_distance(const std::string &a, const std::string &b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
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
  std::vector<std::pair<CLI::App *, Command *>> wired;
  for (const auto &cmd : table) {
    CLI::App *sub = app.add_subcommand(cmd->name(), cmd->summary());
    cmd->add_options(*sub);
    wired.emplace_back(sub, cmd.get());
  }

  g_app = &app;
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

std::string help_text(const std::string &command) {
  if (!g_app) return std::string();
  // App::help would describe the command being run (help itself).
  if (command.empty()) return g_app->get_formatter()->make_help(g_app, g_app->get_name(), CLI::AppFormatMode::Normal);
  for (CLI::App *sub : g_app->get_subcommands([](CLI::App *) { return true; }))
    if (sub->get_name() == command) return sub->help(g_app->get_name());
  return std::string();
}

std::string closest_command(const std::string &typed) {
  if (!g_app) return std::string();
  std::string best;
  size_t best_distance = std::string::npos;
  for (CLI::App *sub : g_app->get_subcommands([](CLI::App *) { return true; })) {
    const std::string &name = sub->get_name();
    // A prefix ("val"), or a slip of one edit (one in three letters for longer names).
    size_t d = name.compare(0, typed.size(), typed) == 0 ? 0 : edit_distance(typed, name);
    if (d < best_distance && d <= std::max<size_t>(1, name.size() / 3)) {
      best = name;
      best_distance = d;
    }
  }
  return best;
}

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
