// cmd_add.cpp - "vorn add LINK": adds a magnet link, a torrent URL or a local
// torrent file to the account as a transfer.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "command.h"
#include "host.h"
#include "input_checks.h"
#include "settings.h"
#include "text_safety.h"
#include "torrent_magnet.h"

namespace vorn_cli {

namespace {

// Longest link the plug-in takes in a download configuration.
constexpr size_t kMaxLinkBytes = 3072;

// LINK as the plug-in gets it, checked first: a magnet link (its scheme and
// topic in lower case) or an http(s) URL; anything else names a local
// torrent file, which becomes its magnet link.
std::string link_argument(std::string link, bool verbose) {
  LinkKind kind = link_kind(link);
  if (kind != LinkKind::kFile) {
    std::string why = kind == LinkKind::kMagnet ? magnet_problem(link) : url_problem(link);
    if (!why.empty()) throw invalid_input(why);
    return link;
  }
  std::string data = read_input_file(link, "the torrent file", kMaxTorrentBytes);
  if (data.size() > kMaxTorrentBytes) throw invalid_input("the torrent file " + link + " is larger than 64 MiB");
  std::string magnet, why;
  size_t dropped = 0;
  if (!torrent_to_magnet_or_why(data.data(), data.size(), magnet, why, kMaxLinkBytes, &dropped))
    throw invalid_input("the file " + link + " cannot be added: " + why);
  if (verbose) {
    std::string line = "torrent file " + link + " read as " + magnet;
    if (dropped) line += " (" + std::to_string(dropped) + " trackers left out: a link has at most 3072 bytes)";
    line = terminal_safe(mask_credentials(line));
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  return magnet;
}

// --season and --episode: whole numbers from 1 up.
const CLI::Validator kCount([](std::string &value) { return count_problem(value); }, "");

class Add : public Command {
 public:
  const char *name() const override { return "add"; }
  const char *summary() const override {
    return "Add a magnet link, torrent URL or torrent file to the account (needs --yes)";
  }
  void add_options(CLI::App &app) override {
    app.add_option("LINK", link_,
                   "Magnet link, an http(s) URL answering with one or with a torrent file, or a local torrent file "
                   "(added as its magnet link)")
        ->required();
    CLI::Option *full_season =
        app.add_flag("--full-season", full_season_, "The link is a season pack: pick one episode (needs --episode)");
    season_opt_ = app.add_option("--season", season_, "Wanted season number (with --full-season)")->check(kCount);
    episode_opt_ = app.add_option("--episode", episode_, "Wanted episode number (with --full-season)")->check(kCount);
    // Each needs the other: an episode means nothing outside a season pack,
    // and a season pack needs the episode to pick.
    season_opt_->needs(full_season);
    episode_opt_->needs(full_season);
    full_season->needs(episode_opt_);
    app.add_flag("--keep-instant-only", keep_instant_only_, "Remove the transfer again unless it is ready at once");
    app.add_flag("--yes", yes_, "Allow the change to the account");
  }

  int run(Context &ctx) override {
    const GlobalOptions &o = ctx.options();
    const Plugin &p = ctx.plugin();
    ctx.settings();  // no key is reported before a bad LINK
    std::string config = download_config(link_argument(link_, o.verbose));
    const vorn_io *io = ctx.transport();
    if (yes_) p.allow_writes(1);
    Outcome r = ctx.call([&](const char *s, char *d, int32_t n) { return p.table->download(io, s, config.c_str(), d, n); });
    p.allow_writes(0);
    std::string refused = ctx.refused_torrent();
    if (!refused.empty()) throw invalid_input("the torrent at " + link_ + " cannot be added: " + refused);
    if (r.code == VORN_E_WRITES_DISABLED) {
      print_error(code_name(r.code), "add puts a new transfer on the account; run it again with --yes to allow that");
      return kExitRefused;
    }
    if (r.code == VORN_E_NOT_FOUND && !r.answer.empty()) {
      // Not ready at once: the plug-in still names the transfer's largest file.
      Outcome fallback = r;
      fallback.code = VORN_OK;
      report(fallback, o.json);
    }
    return report(r, o.json);
  }

 private:
  std::string download_config(const std::string &link) const {
    std::string c = "{\"Link\":" + json_quote(link);
    if (full_season_) c += ",\"FullSeason\":true";
    if (season_opt_->count() > 0) c += ",\"Season\":" + std::to_string(season_);
    if (episode_opt_->count() > 0) c += ",\"Episode\":" + std::to_string(episode_);
    if (keep_instant_only_) c += ",\"KeepInstantOnly\":true";
    return c + "}";
  }

  std::string link_;
  bool full_season_ = false;
  int season_ = 0;
  int episode_ = 0;
  bool keep_instant_only_ = false;
  bool yes_ = false;
  CLI::Option *season_opt_ = nullptr;
  CLI::Option *episode_opt_ = nullptr;
};

}  // namespace

VORN_COMMAND(40, Add);

}  // namespace vorn_cli
