// cmd_ls.cpp - "vorn ls [FOLDER]": lists a folder of the account.
#include <CLI/CLI.hpp>

#include "command.h"
#include "host.h"

namespace vorn_cli {

namespace {

// The ls command: its one optional FOLDER argument goes unchanged to the plug-in's list operation,
// and an empty folder_ (no FOLDER given) is the root.
class Ls : public Command {
 public:
  const char *name() const override { return "ls"; }
  const char *summary() const override { return "List a folder: the root (default), torrents, downloads or t<id>"; }
  void add_options(CLI::App &app) override { app.add_option("FOLDER", folder_, "Folder to list"); }
  // ctx.call supplies the settings string s and an answer buffer d of n bytes; report prints the
  // outcome (as JSON with --json) and turns it into the exit status.
  int run(Context &ctx) override {
    const Plugin &p = ctx.plugin();
    const vorn_io *io = ctx.transport();
    return report(
        ctx.call([&](const char *s, char *d, int32_t n) { return p.table->list(io, s, folder_.c_str(), d, n); }),
        ctx.options().json);
  }

 private:
  std::string folder_;
};

}  // namespace

// Order 20 places ls in the help's list after commands registered with lower orders.
VORN_COMMAND(20, Ls);

}  // namespace vorn_cli
