// commands.cpp - the command table: a new command is a file of its own
// (cmd_<name>.cpp with its factory declared in command.h) and a line here.
#include "command.h"

namespace vorn_cli {

std::vector<std::unique_ptr<Command>> command_table() {
  std::vector<std::unique_ptr<Command>> table;
  table.push_back(make_validate_command());
  table.push_back(make_ls_command());
  table.push_back(make_stream_command());
  table.push_back(make_add_command());
  table.push_back(make_demo_command());
  table.push_back(make_login_command());
  table.push_back(make_logout_command());
  return table;
}

}  // namespace vorn_cli
