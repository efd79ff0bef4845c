// info.cpp - "vorn info t<id>": one transfer's name, status, progress,
// size, added time, files and links.
#include <CLI/CLI.hpp>

#include "commands/command.h"
#include "service/transfers.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

namespace {

class Info : public Command {
 public:
  Info()
      : Command("info", "Describe one transfer: status, progress, files and links",
                "Examples:\n"
                "  vorn info tABCDEF123              # name, status, progress, size, added, files and links\n"
                "  vorn --json info tABCDEF123       # the service's description of the transfer, as received") {}
  void add_options(CLI::App &app) override {
    app.add_option("TRANSFER", transfer_, "The transfer, t<id> as vorn add and vorn ls torrents print it")
        ->required();
  }
  int run(Context &ctx) override {
    std::string id;
    require(transfer_id_argument(transfer_, id));
    std::string folder = "t" + id;
    const Plugin &p = ctx.plugin();
    InfoTap tap(ctx.transport());
    // The plug-in lists the transfer's folder from its description; the tap keeps that description.
    Outcome r = ctx.call([&](const Settings &s, char *d, int32_t n) {
      return p.table->list(tap.io(), s.json.c_str(), folder.c_str(), d, n);
    });
    if (r.code != VORN_OK) return report(r, false);
    std::string described = tap.last();
    Transfer t;
    if (!read_transfer(described, t)) {
      print_error(code_name(VORN_E_FAILED), "torrents/info did not describe the transfer");
      return kExitFailed;
    }
    if (ctx.options().json) {
      write_out(json_safe(described) + "\n");
    } else {
      print_transfer(t);
    }
    return kExitOk;
  }

 private:
  std::string transfer_;
};

}  // namespace

VORN_COMMAND(25, Info);

}  // namespace vorn_cli
