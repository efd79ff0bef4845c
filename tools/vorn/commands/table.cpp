// commands.cpp - the command table. Each cmd_<name>.cpp adds its command with
// VORN_COMMAND while the program starts.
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

}  // namespace vorn_cli
