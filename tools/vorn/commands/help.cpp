// help.cpp - "vorn help [COMMAND]": the help of vorn or of one command.
#include <CLI/CLI.hpp>

#include "commands/command.h"

namespace vorn_cli {

namespace {

class Help : public Command {
 public:
  Help()
      : Command("help", "Show the help of vorn or of one command",
                "Examples:\n"
                "  vorn help\n"
                "  vorn help add                     # the same as vorn add --help") {}
  void add_options(CLI::App &app) override {
    // When COMMAND is left empty, help_text describes vorn itself.
    app.add_option("COMMAND", command_, "The command to describe (default: vorn itself)");
  }
  // help_text returns empty for an unknown name. The suggestion from closest_command is added only
  // when one is found, and the failure is thrown as a usage error rather than returned.
  int run(Context &) override {
    std::string text = help_text(command_);
    if (text.empty()) {
      std::string best = closest_command(command_);
      throw usage_failure("no command " + command_ + (best.empty() ? std::string() : "; did you mean " + best + "?"));
    }
    write_out(text);
    return kExitOk;
  }

 private:
  std::string command_;
};

}  // namespace

VORN_COMMAND(90, Help);

}  // namespace vorn_cli
