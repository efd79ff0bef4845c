// add.cpp - "vorn add LINK...": adds magnet links, torrent URLs or local
// torrent files to the account as transfers, and with --wait waits until each
// is ready.
#include <CLI/CLI.hpp>
#include <yyjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "base/files.h"
#include "base/json.h"
#include "base/signals.h"
#include "base/text.h"
#include "commands/command.h"
#include "service/links.h"
#include "service/transfers.h"
#include "terminal/progress.h"
#include "terminal/text_safety.h"
#include "transport/torrent_magnet.h"

namespace vorn_cli {

namespace {

using Clock = std::chrono::steady_clock;

// The least time between two descriptions of a waited-for transfer.
constexpr std::chrono::seconds kPollEvery{2};
constexpr std::chrono::milliseconds kSlice{100};

// Longest link the plug-in takes in a download configuration.
constexpr size_t kMaxLinkBytes = 3072;

// LINK as the plug-in gets it, checked first: a magnet link (its scheme and
// topic in lower case) or an http(s) URL; anything else names a local
// torrent file, which becomes its magnet link.
std::string link_argument(const Plugin &p, std::string link, bool verbose) {
  LinkKind kind = link_kind(link);
  if (kind != LinkKind::kFile) {
    require(kind == LinkKind::kMagnet ? check_magnet(p, link) : check_url(link));
    return link;
  }
  std::string data;
  require(read_input_file(link, "the torrent file " + link, kMaxTorrentBytes, data));
  if (data.size() > kMaxTorrentBytes) throw invalid_input("the torrent file " + link + " is larger than 64 MiB");
  std::string magnet;
  size_t dropped = 0;
  Result made = torrent_magnet_link(data.data(), data.size(), magnet, kMaxLinkBytes, &dropped);
  if (!made.ok()) throw invalid_input("the file " + link + " cannot be added: " + made.error);
  if (verbose) {
    std::string line = "torrent file " + link + " read as " + magnet;
    if (dropped) line += " (" + std::to_string(dropped) + " trackers left out: a link has at most 3072 bytes)";
    print_note(line);
  }
  return magnet;
}

// The LINKs given, "-" replaced by the lines of standard input (blank ones skipped).
std::vector<std::string> gather_links(const std::vector<std::string> &given) {
  std::vector<std::string> links;
  bool read_stdin = false;
  for (const std::string &link : given) {
    if (link != "-") {
      links.push_back(link);
      continue;
    }
    if (read_stdin) continue;  // standard input is read once
    read_stdin = true;
    std::string line;
    while (std::getline(std::cin, line)) {
      std::string link = trimmed(line);
      if (!link.empty()) links.push_back(link);
    }
  }
  if (links.empty()) throw invalid_input("standard input held no link");
  return links;
}

// --season, --episode, --wait-timeout: whole numbers from 1 up.
const CLI::Validator kCount([](std::string &value) { return check_count(value).error; }, "");

// The members of an answer that say what the tool prints.
struct Answer {
  bool instant = false;   // InstantURL: ready, with the file to play
  std::string id;         // the transfer's id, from the Payload
  std::string url, name;  // InstantURL, InstantName
};

Answer read_answer(const std::string &json) {
  Answer a;
  JsonDoc doc = read_json(json);
  yyjson_val *root = json_root(doc);
  if (!yyjson_is_obj(root)) return a;
  yyjson_val *url = yyjson_obj_get(root, "InstantURL");
  a.instant = yyjson_is_str(url);
  if (a.instant) a.url = yyjson_get_str(url);
  yyjson_val *name = yyjson_obj_get(root, "InstantName");
  if (yyjson_is_str(name)) a.name = yyjson_get_str(name);
  // The Payload, or the bare answer that is the Payload alone.
  yyjson_val *payload = yyjson_obj_get(root, "Payload");
  yyjson_val *id = yyjson_obj_get(yyjson_is_obj(payload) ? payload : root, "id");
  if (yyjson_is_str(id)) a.id = yyjson_get_str(id);
  if (yyjson_is_int(id)) a.id = std::to_string(static_cast<long long>(yyjson_get_sint(id)));
  return a;
}

// The largest file a not-ready answer names; empty when it names none.
std::string fallback_path(const std::string &json) {
  JsonDoc doc = read_json(json);
  return json_string(json_root(doc), "FallbackPath");
}

class Add : public Command {
 public:
  Add()
      : Command("add", "Add magnet links, torrent URLs or torrent files to the account (needs --yes)",
                "A transfer that is not ready yet is no failure: add prints its id (t<id>, which ls, info and rm take),\n"
                "its status and its progress, and exits with 0; one in an error state (magnet_error, error, virus,\n"
                "dead) exits with 3. With several links each gets its own result line (in a pipe: id, status,\n"
                "progress, name and URL, tab-separated) and the exit status is the highest of theirs.\n"
                "\n"
                "Examples:\n"
                "  vorn add --yes 'magnet:?xt=urn:btih:...'\n"
                "  vorn add --yes --wait --full-season --season 1 --episode 2 'magnet:?xt=urn:btih:...'\n"
                "  vorn add --yes --full-season 'magnet:?xt=urn:btih:...'     # the whole pack\n"
                "  vorn add --yes ./Some.Film.2021.torrent\n"
                "  vorn add --yes - < magnets.txt") {}
  void add_options(CLI::App &app) override {
    app.add_option("LINK", links_,
                   "Magnet link, an http(s) URL answering with one or with a torrent file, or a local torrent file "
                   "(added as its magnet link); several may be given, and - reads links from standard input, one a "
                   "line")
        ->required();
    CLI::Option *full_season = app.add_flag(
        "--full-season", full_season_,
        "The link is a season pack: with --season and --episode, pick that episode; alone, add the whole pack "
        "with every video file selected");
    season_opt_ = app.add_option("--season", season_, "Wanted season number (with --full-season and --episode)")
                      ->check(kCount);
    episode_opt_ = app.add_option("--episode", episode_,
                                  "Wanted episode number (with --full-season and --season: a missing --season is "
                                  "refused before anything is sent)")
                       ->check(kCount);
    // An episode means nothing outside a season pack, and a pack's name is
    // no reliable source of its season: both are given, or neither.
    season_opt_->needs(full_season);
    episode_opt_->needs(full_season);
    episode_opt_->needs(season_opt_);
    season_opt_->needs(episode_opt_);
    CLI::Option *keep =
        app.add_flag("--keep-instant-only", keep_instant_only_, "Remove the transfer again unless it is ready at once");
    CLI::Option *wait = app.add_flag(
        "--wait", wait_,
        "Wait until the transfer is ready (one look every 2 s, a progress line on a terminal), then print what a "
        "ready add prints");
    app.add_option("--wait-timeout", wait_timeout_s_, "Give up waiting after SECONDS (exit status 3)")
        ->check(kCount)
        ->needs(wait);
    wait->excludes(keep);
    app.add_flag("--yes", yes_, "Allow the change to the account");
  }

  int run(Context &ctx) override {
    const GlobalOptions &o = ctx.options();
    const Plugin &p = ctx.plugin();
    if (o.api_key_file == "-" && std::count(links_.begin(), links_.end(), "-") > 0)
      throw invalid_input("standard input cannot give both the key (--api-key-file -) and the links (-)");
    ctx.settings();  // no key is reported before a bad LINK
    std::vector<std::string> links;
    for (const std::string &link : gather_links(links_)) links.push_back(link_argument(p, link, o.verbose));
    if (!yes_) {
      print_error(code_name(VORN_E_WRITES_DISABLED),
                  "add puts a new transfer on the account; run it again with --yes to allow that");
      return kExitRefused;
    }
    many_ = links.size() > 1;
    ctx_json_ = o.json;
    tap_.reset(new InfoTap(ctx.transport()));
    int worst = kExitOk;
    for (const std::string &link : links) worst = std::max(worst, add_one(ctx, p, link));
    return worst;
  }

 private:
  std::string download_config(const std::string &link, const std::string &transfer_id) const {
    std::string c = "{\"Link\":" + json_quote(link);
    if (full_season_) c += ",\"FullSeason\":true";
    if (season_opt_->count() > 0) c += ",\"Season\":" + std::to_string(season_);
    if (episode_opt_->count() > 0) c += ",\"Episode\":" + std::to_string(episode_);
    if (whole_pack()) c += ",\"WholePack\":true";
    if (keep_instant_only_) c += ",\"KeepInstantOnly\":true";
    if (!transfer_id.empty()) c += ",\"TransferId\":" + json_quote(transfer_id);
    return c + "}";
  }

  bool whole_pack() const { return full_season_ && episode_opt_->count() == 0; }

  // One download call: a new transfer, or with transfer_id the existing one.
  Outcome download(Context &ctx, const Plugin &p, const std::string &link, const std::string &transfer_id) {
    std::string config = download_config(link, transfer_id);
    tap_->forget();
    p.allow_writes(1);
    Outcome r = ctx.call([&](const Settings &s, char *d, int32_t n) {
      return p.table->download(tap_->io(), s.json.c_str(), config.c_str(), d, n);
    });
    p.allow_writes(0);
    return r;
  }

  // What the tap saw of the transfer last; only its id when it saw nothing of it.
  Transfer last_seen(const std::string &id) const {
    Transfer t;
    if (!read_transfer(tap_->last(), t) || t.id != id) {
      t = Transfer();
      t.id = id;
    }
    return t;
  }

  int add_one(Context &ctx, const Plugin &p, const std::string &link) {
    Outcome r = download(ctx, p, link, std::string());
    int refused = refused_torrent(ctx, r, link);
    if (refused != kExitOk) return refused;
    Answer a = read_answer(r.answer);
    if (r.code != VORN_OK && (r.answer.empty() || a.id.empty())) return failed(r, link);
    if (a.instant) return ready(r, a, last_seen(a.id));
    if (keep_instant_only_ && last_seen(a.id).status != "downloaded") {
      // The plug-in has removed the transfer again.
      if (r.code != VORN_OK) return failed(r, link);
      r.code = VORN_E_NOT_FOUND;
      r.error = "t" + a.id + " was not ready at once and was removed again (--keep-instant-only)";
      return failed(r, link);
    }
    Transfer t = last_seen(a.id);
    if (wait_) return wait_until_ready(ctx, p, link, t);
    print_state(r, t);
    return is_failed_status(t.status) ? kExitNotFound : kExitOk;
  }

  // A link that answered with a torrent file the transport could not turn
  // into a magnet link: bad input, as a local file like it is.
  int refused_torrent(Context &ctx, const Outcome &r, const std::string &link) const {
    std::string why = ctx.refused_torrent();
    if (r.code == VORN_OK || why.empty() || r.error.find("the torrent file cannot be added: " + why) == std::string::npos)
      return kExitOk;
    Failure f = invalid_input("the torrent at " + link + " cannot be added: " + why);
    if (!many_) throw f;
    print_error(f.name.c_str(), f.text);
    return f.status;
  }

  int failed(const Outcome &r, const std::string &link) const {
    if (!many_) return report(r, false);
    print_error(code_name(r.code), link + ": " + r.error);
    return exit_status(r.code);
  }

  // One result line of several: id, status, progress, name, URL.
  void result_line(const Transfer &t, const std::string &name, const std::string &url) const {
    bool people = stdout_is_terminal();
    std::string progress = people ? percent_text(t.progress) : t.progress < 0 ? "-" : std::to_string(t.progress);
    write_out("t" + terminal_safe(t.id) + "\t" + (t.status.empty() ? "-" : terminal_safe(t.status)) + "\t" +
              progress + "\t" + (name.empty() ? "-" : terminal_safe(name)) + "\t" +
              (url.empty() ? "-" : terminal_safe(url)) + "\n");
  }

  int ready(const Outcome &r, const Answer &a, const Transfer &t) const {
    if (ctx_json_ || !many_) return report(r, ctx_json_);
    result_line(t, a.name, a.url);
    return kExitOk;
  }

  // A transfer without a file to play (not ready yet, or a whole pack): its id, status and progress.
  void print_state(const Outcome &r, const Transfer &t) const {
    if (ctx_json_) {
      write_out(json_safe(r.answer) + "\n");
    } else if (many_) {
      result_line(t, t.name, std::string());
    } else {
      std::string fallback = fallback_path(r.answer);
      write_out("id: t" + terminal_safe(t.id) + "\nstatus: " + (t.status.empty() ? "-" : terminal_safe(t.status)) +
                "\nprogress: " + percent_text(t.progress) + "\nname: " + (t.name.empty() ? "-" : terminal_safe(t.name)) +
                "\n" + (fallback.empty() ? "" : "FallbackPath: " + terminal_safe(fallback) + "\n"));
    }
    if (is_failed_status(t.status))
      print_error(code_name(VORN_E_NOT_FOUND), "t" + t.id + ": the service reports the transfer as " + t.status);
  }

  // Polls the transfer until it is ready, then asks the plug-in for it once
  // more: the same file choice, without adding it again.
  int wait_until_ready(Context &ctx, const Plugin &p, const std::string &link, Transfer t) {
    ProgressLine line;
    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline =
        wait_timeout_s_ > 0 ? started + std::chrono::seconds(wait_timeout_s_) : Clock::time_point::max();
    for (Clock::time_point next = Clock::now() + kPollEvery;; next = Clock::now() + kPollEvery) {
      if (is_failed_status(t.status)) {
        line.end();
        return failed(stopped("the service reports the transfer as " + t.status, t), link);
      }
      if (t.status == "downloaded" || t.status == "waiting_files_selection") {
        line.end();
        Outcome r = download(ctx, p, link, t.id);
        Answer a = read_answer(r.answer);
        if (a.instant) return ready(r, a, last_seen(t.id));
        if (r.code != VORN_OK && a.id.empty()) return failed(r, link);
        Transfer now = last_seen(t.id);
        if (now.status == "downloaded") {
          if (r.code != VORN_OK) return failed(r, link);  // ready, but nothing in it to play
          print_state(r, now);  // a whole pack: ready, with nothing to pick
          return kExitOk;
        }
        t = now;  // its files were selected only now: the wait goes on
        continue;
      }
      // Signals are caught while it sleeps only: during a request they end the run as they end any other.
      SignalCatcher catcher;
      while (Clock::now() < next) {
        if (caught_signal() != 0) {
          line.end();
          print_error("add", "interrupted; t" + t.id + " stays on the account (vorn info t" + t.id + ")");
          return interrupted_status();
        }
        if (Clock::now() >= deadline) {
          line.end();
          return failed(stopped("not ready after " + std::to_string(wait_timeout_s_) + " s (" + t.status + ", " +
                                    percent_text(t.progress) + "); it stays on the account",
                                t),
                        link);
        }
        line.show("waiting for t" + terminal_safe(t.id) + ": " + terminal_safe(t.status) + ", " +
                  percent_text(t.progress) + "  " +
                  clock_text(std::chrono::duration<double>(Clock::now() - started).count()));
        std::this_thread::sleep_for(kSlice);
      }
      Outcome polled = describe(ctx, p, t.id);
      if (polled.code != VORN_OK) {
        line.end();
        return failed(polled, link);
      }
      t = last_seen(t.id);
    }
  }

  // One look at the transfer: the plug-in lists its folder from its description, which the tap keeps.
  Outcome describe(Context &ctx, const Plugin &p, const std::string &id) {
    std::string folder = "t" + id;
    tap_->forget();
    return ctx.call([&](const Settings &s, char *d, int32_t n) {
      return p.table->list(tap_->io(), s.json.c_str(), folder.c_str(), d, n);
    });
  }

  static Outcome stopped(const std::string &why, const Transfer &t) {
    Outcome r;
    r.code = VORN_E_NOT_FOUND;
    r.error = "t" + t.id + ": " + why;
    return r;
  }

  std::vector<std::string> links_;
  bool full_season_ = false;
  int season_ = 0;
  int episode_ = 0;
  bool keep_instant_only_ = false;
  bool wait_ = false;
  int wait_timeout_s_ = 0;
  bool yes_ = false;
  CLI::Option *season_opt_ = nullptr;
  CLI::Option *episode_opt_ = nullptr;
  bool many_ = false;
  bool ctx_json_ = false;
  std::unique_ptr<InfoTap> tap_;
};

}  // namespace

VORN_COMMAND(40, Add);

}  // namespace vorn_cli
