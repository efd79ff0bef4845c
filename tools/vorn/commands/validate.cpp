// validate.cpp - "vorn validate": checks the settings and describes the account.
#include <CLI/CLI.hpp>

#include "commands/command.h"

namespace vorn_cli {

namespace {

class Validate : public Command {
 public:
  Validate()
      : Command("validate", "Check the settings and describe the account",
                "Examples:\n"
                "  vorn validate                     # the account: user name, e-mail, premium days left\n"
                "  vorn --api-key-file ~/.config/vorn/key validate") {}
  int run(Context &ctx) override {
    const Plugin &p = ctx.plugin();
    const vorn_io *io = ctx.transport();
    // ctx.call loads the plug-in, settings and transport, and refreshes a stored login before the
    // lambda runs; the lambda gets the current settings and an answer buffer of n bytes. report
    // then prints the outcome, untouched JSON with --json.
    return report(
        ctx.call([&](const Settings &s, char *d, int32_t n) { return p.table->validate(io, s.json.c_str(), d, n); }),
        ctx.options().json);
  }
};

}  // namespace

VORN_COMMAND(10, Validate);

}  // namespace vorn_cli
