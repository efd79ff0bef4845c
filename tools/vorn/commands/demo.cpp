// demo.cpp - "vorn demo": a guided tour over a scripted account.
//
// The account lives in the plug-in's own scripted transport (vorn_fake_set
// with vorn_use_fake), so the tour needs no key and no network, and the
// "add" step changes nothing real.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>
#include <string>

#include "base/json.h"
#include "base/text.h"
#include "commands/command.h"
#include "terminal/text_safety.h"

namespace vorn_cli {

namespace {

// The routes below are built with this key as auth_token, and kSettings holds the same text as its
// APIKey; changing one without the other makes the scripted URLs and the settings disagree.
const char kKey[] = "demo-key";
// Prefix of every scripted URL built by url().
const char kBase[] = "https://api.real-debrid.com/rest/1.0";
// The account settings handed to every plug-in call of the tour.
const char kSettings[] = "{\"APIKey\":\"demo-key\",\"ID\":\"demo-account\",\"CustomName\":\"Demo account\"}";
// The season pack the add step sends; its addMagnet route is built from this same text,
// percent-encoded.
const char kPack[] =
    "magnet:?xt=urn:btih:3b245504cf5f11bbdbe1201cea6a6bf45aee1bc0&dn=Demo.Show.S01.1080p";

// For example url("/user") gives kBase + "/user?auth_token=demo-key", so every later query part is
// appended with "&".
std::string url(const std::string &path) { return std::string(kBase) + path + "?auth_token=" + kKey; }
// Listing routes carry limit=5000&page=1, the first page of a paged listing.
std::string list_url(const std::string &path) { return url(path) + "&limit=5000&page=1"; }
// The link to unrestrict is percent-encoded, so a link with its own "?" or "&" stays one query
// value.
std::string unrestrict_url(const std::string &link) { return url("/unrestrict/link") + "&link=" + percent_encode(link); }

// One scripted exchange: the method and full URL to match, and the HTTP status and body the
// scripted transport answers with.
struct Route {
  const char *method;
  std::string url;
  int32_t status;
  const char *body;
};

// The table is a function-local static, built on the first call only (url() needs std::string, so
// it cannot be a plain constant); count is set on every call.
const Route *routes(size_t &count) {
  static const Route k_routes[] = {
      {"GET", url("/user"), 200,
       R"({"id":4242,"username":"demo","email":"demo@example.invalid","points":120,"locale":"en",)"
       R"("type":"premium","premium":2592000,"expiration":"2026-12-31T00:00:00.000Z"})"},
      {"GET", list_url("/torrents"), 200,
       R"([{"id":"DEMO1","filename":"Big.Buck.Bunny.2008.1080p","bytes":928670754,"status":"downloaded",)"
       R"("progress":100},{"id":"DEMO2","filename":"Sintel.2010.720p","bytes":652360810,"status":"downloaded",)"
       R"("progress":100}])"},
      {"GET", list_url("/downloads"), 200,
       R"([{"id":"DL1","filename":"Big.Buck.Bunny.2008.1080p.mkv","filesize":928670754,)"
       R"("link":"https://hoster.example/f/bbb","download":"https://download.example/d/DL1/Big.Buck.Bunny.2008.1080p.mkv"},)"
       R"({"id":"DL2","filename":"Sintel.2010.720p.mkv","filesize":652360810,)"
       R"("link":"https://hoster.example/f/sintel","download":"https://download.example/d/DL2/Sintel.2010.720p.mkv"}])"},
      {"GET", url("/torrents/info/DEMO1"), 200,
       R"({"id":"DEMO1","filename":"Big.Buck.Bunny.2008.1080p","status":"downloaded","files":[)"
       R"({"id":1,"path":"/Big.Buck.Bunny.2008.1080p.mkv","bytes":928670754,"selected":1},)"
       R"({"id":2,"path":"/Big.Buck.Bunny.nfo","bytes":2048,"selected":0}],"links":["https://hoster.example/f/bbb"]})"},
      {"POST", unrestrict_url("https://download.example/d/DL1/Big.Buck.Bunny.2008.1080p.mkv"), 200,
       R"({"id":"U1","filename":"Big.Buck.Bunny.2008.1080p.mkv","filesize":928670754,)"
       R"("download":"https://stream.example/DL1/Big.Buck.Bunny.2008.1080p.mkv","streamable":1})"},
      {"POST", url("/torrents/addMagnet") + "&magnet=" + percent_encode(kPack), 201,
       R"({"id":"DEMO3","uri":"https://api.real-debrid.com/rest/1.0/torrents/info/DEMO3"})"},
      // The pack is already held by the service, so it is ready as soon as its files are chosen.
      {"GET", url("/torrents/info/DEMO3"), 200,
       R"({"id":"DEMO3","filename":"Demo.Show.S01.1080p","status":"downloaded","files":[)"
       R"({"id":1,"path":"/Demo.Show.S01E01.1080p.mkv","bytes":1503238553,"selected":1},)"
       R"({"id":2,"path":"/Demo.Show.S01E02.1080p.mkv","bytes":1449551462,"selected":1},)"
       R"({"id":3,"path":"/Demo.Show.S01E03.1080p.mkv","bytes":1610612736,"selected":1},)"
       R"({"id":4,"path":"/Readme.txt","bytes":512,"selected":0}],)"
       R"("links":["https://hoster.example/f/show-e01","https://hoster.example/f/show-e02","https://hoster.example/f/show-e03"]})"},
      {"POST", url("/torrents/selectFiles/DEMO3"), 204, ""},
      {"POST", unrestrict_url("https://hoster.example/f/show-e01"), 200,
       R"({"id":"U2","filename":"Demo.Show.S01E01.1080p.mkv","filesize":1503238553,)"
       R"("download":"https://stream.example/DEMO3/Demo.Show.S01E01.1080p.mkv","streamable":1})"},
      {"POST", unrestrict_url("https://hoster.example/f/show-e02"), 200,
       R"({"id":"U3","filename":"Demo.Show.S01E02.1080p.mkv","filesize":1449551462,)"
       R"("download":"https://stream.example/DEMO3/Demo.Show.S01E02.1080p.mkv","streamable":1})"},
  };
  // Element count of the array, 10 for the entries here.
  count = sizeof k_routes / sizeof k_routes[0];
  return k_routes;
}

// The first entry of a listing, written back as compact JSON; empty when there is none.
std::string first_entry(const std::string &listing) {
  // A listing that is not an array, or whose first element is not an object, gives the empty
  // string.
  JsonDoc doc = read_json(listing);
  yyjson_val *first = yyjson_arr_get_first(json_root(doc));
  return yyjson_is_obj(first) ? json_compact(first) : std::string();
}

// Runs the tour's steps in order, numbering them and keeping the exit status of the last one.
class Tour {
 public:
  Tour(const Plugin &p, bool json, bool verbose) : p_(p), json_(json), verbose_(verbose) {}

  // Explains the step in one line, runs it and prints its answer; false when it failed.
  bool step(const char *what, const std::function<int32_t(char *, int32_t)> &op, Outcome *keep = nullptr) {
    // The counter starts at 0, so the first step prints as "1.".
    std::printf("\n%d. %s\n", ++n_, what);
    // The scripted transport's call count before the step; the difference afterwards is what this
    // step requested, e.g. 3 before and 5 after prints "2 scripted requests".
    int before = p_.fake_calls(nullptr, nullptr);
    Outcome o = call_plugin(p_, op);
    if (verbose_) {
      int made = p_.fake_calls(nullptr, nullptr) - before;
      // Flushes the step heading on standard output before the note goes to standard error, so on
      // a shared terminal the note follows its heading.
      std::fflush(stdout);
      // The last URL is redacted by the plug-in and made safe to show before it is printed.
      std::string last = made > 0 ? safe_to_show(p_.redact(p_.fake_last_url())) : "";
      std::fprintf(stderr, "   (%d scripted request%s%s%s)\n", made, made == 1 ? "" : "s",
                   made > 0 ? ", the last: " : "", last.c_str());
    }
    // report prints the step's answer (JSON with --json) and gives its exit status; status_ is
    // overwritten on every step.
    status_ = report(o, json_);
    // keep lets a later step read this answer: the downloads listing feeds the stream step.
    if (keep) *keep = o;
    return status_ == kExitOk;
  }

  int status() const { return status_; }

 private:
  const Plugin &p_;
  bool json_;
  bool verbose_;
  int n_ = 0;
  int status_ = kExitOk;
};

// Installs every route into the plug-in's scripted transport after fake_reset, then switches the
// plug-in to it; false when any route is refused or the switch fails.
bool script_account(const Plugin &p) {
  p.fake_reset();
  size_t n = 0;
  const Route *r = routes(n);
  for (size_t i = 0; i < n; ++i)
    if (p.fake_set(r[i].method, r[i].url.c_str(), r[i].status, r[i].body) != 0) return false;
  return p.use_fake() == VORN_OK;
}

// Scripts an account into the plug-in's built-in transport and walks through
// every operation on it. Returns the tool's exit status.
int run_demo(const Plugin &p, bool json, bool verbose) {
  // Nothing is printed before the account is scripted, so a failure here is the only output.
  if (!script_account(p)) {
    print_error("VORN_E_FAILED", "the plug-in's scripted transport refused the demo account");
    return kExitFailed;
  }
  std::printf("vorn demo: plug-in %s, version %s.\n", terminal_safe(p.path).c_str(), p.version());
  std::printf("The account below is scripted inside the plug-in: no key, no network, nothing real changes.\n");

  Tour t(p, json, verbose);
  const char *s = kSettings;
  Outcome downloads;
  // The && chain stops at the first failing step; its status is then returned below.
  bool ok = t.step("validate: checks the key and describes the account behind it (GET /user).",
                   [&](char *d, int32_t n) { return p.validate(s, d, n); }) &&
            t.step("ls: the root folder holds two fixed folders; no request is needed.",
                   [&](char *d, int32_t n) { return p.list(s, "", d, n); }) &&
            t.step("ls torrents: the transfers (torrents) on the account (GET /torrents, paged).",
                   [&](char *d, int32_t n) { return p.list(s, "torrents", d, n); }) &&
            t.step("ls downloads: the files ready for download (GET /downloads, paged).",
                   [&](char *d, int32_t n) { return p.list(s, "downloads", d, n); }, &downloads) &&
            t.step("ls tDEMO1: the files of one transfer (GET /torrents/info/DEMO1).",
                   [&](char *d, int32_t n) { return p.list(s, "tDEMO1", d, n); });
  if (!ok) return t.status();

  // The entry comes from the downloads answer kept by the fourth step.
  std::string entry = first_entry(downloads.answer);
  ok = t.step("stream: the first download becomes a direct, playable URL (POST /unrestrict/link).",
              [&](char *d, int32_t n) { return p.stream_url(s, entry.c_str(), d, n); });
  if (!ok) return t.status();

  // The same configuration add builds for --full-season --season 1 --episode 2.
  std::string config = std::string("{\"Link\":") + json_quote(kPack) +
                       ",\"FullSeason\":true,\"Season\":1,\"Episode\":2}";
  // Writes are allowed only around the download step.
  p.allow_writes(1);  // the demo account is scripted, so adding to it is harmless
  ok = t.step("add --full-season --season 1 --episode 2: adds a season pack and returns episode 2's instant URL "
              "(addMagnet, info, selectFiles, info, unrestrict).",
              [&](char *d, int32_t n) { return p.download(s, config.c_str(), d, n); });
  // Writes are turned off again before ok is checked, so a failed step leaves them off too.
  p.allow_writes(0);
  if (!ok) return t.status();

  std::printf("\nThat was every operation. Try your own account with VORN_API_KEY=<your key> vorn validate;\n"
              "see tools/vorn/README.md.\n");
  return kExitOk;
}

// Demo declares no options, so the default add_options applies.
class Demo : public Command {
 public:
  Demo()
      : Command("demo", "Tour every operation on a scripted account (no key, no network)",
                "Examples:\n"
                "  vorn demo                         # no key, no network: the plug-in's scripted account") {}
  // Only the plug-in and the options are taken from the context, so its settings and transport are
  // never requested.
  int run(Context &ctx) override { return run_demo(ctx.plugin(), ctx.options().json, ctx.options().verbose); }
};

}  // namespace

// Order 50 places demo after commands with lower orders in the help's list.
VORN_COMMAND(50, Demo);

}  // namespace vorn_cli
