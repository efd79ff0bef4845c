// rm.cpp - "vorn rm t<id>... --yes": removes transfers from the account.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <vector>

#include "commands/command.h"
#include "service/transfers.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

namespace {

class Rm : public Command {
 public:
  Rm()
      : Command("rm", "Remove transfers from the account (needs --yes)",
                "Each transfer is removed with one request; one the service does not know is named on standard\n"
                "error and the others are still removed. The exit status is then that of the worst failure.\n"
                "\n"
                "Examples:\n"
                "  vorn rm --yes tABCDEF123\n"
                "  vorn ls torrents | awk -F'\\t' '$2 == \"dead\" { print $5 }' | xargs vorn rm --yes") {}
  void add_options(CLI::App &app) override {
    app.add_option("TRANSFER", transfers_, "Transfers to remove, t<id> as vorn add and vorn ls torrents print it")
        ->required();
    app.add_flag("--yes", yes_, "Allow the change to the account");
  }

  int run(Context &ctx) override {
    std::vector<std::string> ids;
    // Every argument is checked before anything else happens, so one malformed id stops the whole
    // command with nothing removed.
    for (const std::string &t : transfers_) {
      ids.emplace_back();
      require(transfer_id_argument(t, ids.back()));
    }
    // --yes is checked after the ids, so a malformed id is reported even when --yes is missing.
    if (!yes_) {
      print_error(code_name(VORN_E_WRITES_DISABLED),
                  "rm removes transfers from the account; run it again with --yes to allow that");
      return kExitRefused;
    }
    // Called for its effect alone, with the result discarded.
    ctx.plugin();  // one that does not load is reported before the settings
    const vorn_io *io = ctx.transport();
    const std::string host = ctx.api_host();
    // Each failure raises worst to the larger exit status, so the command returns the highest
    // status of all its transfers.
    int worst = kExitOk;
    for (const std::string &id : ids) {
      Result sent;
      // The answer buffer is not used. sent keeps the request's own Result so its error text can
      // be shown.
      Outcome r = ctx.call([&](const Settings &s, char *, int32_t) {
        sent = remove_transfer(io, host, s.token, id);
        return sent.code;
      });
      if (r.code == VORN_OK) {
        write_out("removed t" + terminal_safe(id) + "\n");
        continue;
      }
      // A failed refresh of the stored login speaks for itself; the service's refusal names the transfer.
      std::string why = r.code == sent.code && !sent.error.empty() ? sent.error : r.error;
      // A not-found answer is reworded to name the cause and keeps the service's text in
      // parentheses.
      if (r.code == VORN_E_NOT_FOUND) why = "no such transfer on the account (" + why + ")";
      print_error(code_name(r.code), "t" + id + ": " + why);
      worst = std::max(worst, exit_status(r.code));
    }
    return worst;
  }

 private:
  std::vector<std::string> transfers_;
  bool yes_ = false;
};

}  // namespace

VORN_COMMAND(45, Rm);

}  // namespace vorn_cli
