// table.cpp - the command table. Each commands/<name>.cpp adds its command
// with VORN_COMMAND while the program starts; main.cpp wires the table into
// the command line.
#include <CLI/CLI.hpp>

#include <algorithm>

#include "commands/command.h"

namespace vorn_cli {

namespace {

struct Registered {
  int order;
  std::unique_ptr<Command> (*make)();
};

// A function's static, so that it exists before the first registration
// whatever the order in which the files' statics are initialised.
std::vector<Registered> &registry() {
  static std::vector<Registered> commands;
  return commands;
}

// The command line the table was wired into, for help_text and closest_command.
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

}  // namespace

bool register_command(int order, std::unique_ptr<Command> (*make)()) {
  registry().push_back(Registered{order, make});
  return true;
}

std::vector<std::unique_ptr<Command>> command_table() {
  std::vector<Registered> entries = registry();
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Registered &a, const Registered &b) { return a.order < b.order; });
  std::vector<std::unique_ptr<Command>> table;
  for (const Registered &e : entries) table.push_back(e.make());
  return table;
}

std::vector<std::pair<CLI::App *, Command *>> wire_commands(CLI::App &app,
                                                            const std::vector<std::unique_ptr<Command>> &table) {
  std::vector<std::pair<CLI::App *, Command *>> wired;
  for (const auto &cmd : table) {
    CLI::App *sub = app.add_subcommand(cmd->name(), cmd->summary());
    sub->footer(cmd->footer());
    cmd->add_options(*sub);
    wired.emplace_back(sub, cmd.get());
  }
  g_app = &app;
  return wired;
}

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
