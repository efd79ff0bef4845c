// ls.cpp - "vorn ls [FOLDER]": lists a folder of the account.
#include <CLI/CLI.hpp>

#include "commands/command.h"
#include "service/transfers.h"

namespace vorn_cli {

namespace {

class Ls : public Command {
 public:
  Ls()
      : Command("ls", "List a folder: the root (default), torrents, downloads or t<id>",
                "Examples:\n"
                "  vorn ls torrents                  # size, status, progress, name and folder of each transfer\n"
                "  vorn ls tABCDEF123                # the files of one transfer\n"
                "  vorn ls downloads | cut -f4       # the links, one a line\n"
                "  vorn --json ls torrents           # the plug-in's answer") {}
  void add_options(CLI::App &app) override {
    app.add_option("FOLDER", folder_,
                   "Folder to list: torrents or downloads (any letter case), or t<id>, one transfer's files, "
                   "as vorn add and vorn ls torrents print it");
  }
  // FOLDER is checked and turned into the name given to the plug-in before the plug-in is loaded
  // or anything is sent.
  int run(Context &ctx) override {
    std::string folder;
    require(folder_argument(folder_, folder));  // before anything is sent
    const Plugin &p = ctx.plugin();
    const vorn_io *io = ctx.transport();
    // ctx.call hands the lambda the settings and an answer buffer d of n bytes. The plug-in's list
    // writes its answer there.
    Outcome r = ctx.call(
        [&](const Settings &s, char *d, int32_t n) { return p.table->list(io, s.json.c_str(), folder.c_str(), d, n); });
    // Only a successful torrents listing in text mode is printed as a transfer table. Every other
    // case, failures included, goes through report, which prints JSON when --json is set.
    if (r.code == VORN_OK && folder == "torrents" && !ctx.options().json) {
      print_transfers(r.answer);
      return kExitOk;
    }
    return report(r, ctx.options().json);
  }

 private:
  std::string folder_;
};

}  // namespace

VORN_COMMAND(20, Ls);

}  // namespace vorn_cli
