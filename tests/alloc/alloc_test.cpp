// Allocation-failure injection through the public ABI. Each case is one
// operation on one path; it runs once without failures (the baseline), then
// with its first allocation failing, then its second, and so on until a run
// meets no failure, once with a single failure and once with every later
// allocation failing as well. Every run must end without crash or leak, with
// a code and one-line error that such a failure may give, and with an output
// area that holds the answer, an envelope a JSON reader accepts, or "".
#include <gtest/gtest.h>
#include <yyjson.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "failing_alloc.h"
#include "canned.h"
#include "leak_check.h"
#include "outcome.h"
#include "test_io.h"
#include "urls.h"
#include "vorn.h"

namespace {

using failing_alloc::Mode;
using vorn_test::canned;
using vorn_test::Outcome;
using vorn_test::reads_as_json;
using vorn_test::Reply;
using vorn_test::service_error;
using vorn_test::TestIo;

const std::string kToken = "tok-ABC123_xyz.987";
const vorn_test::Api kApi{kToken};
const std::string kSettings = vorn_test::settings_with_key(kToken, "\"ID\":\"src-1\"");
const std::string kSettingsNoId = vorn_test::settings_with_key(kToken, "\"CustomName\":\"Mine\"");
const std::string kMagnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Show";
const std::string kMagnetEnc =
    "magnet%3A%3Fxt%3Durn%3Abtih%3A0123456789abcdef0123456789abcdef01234567%26dn%3DShow";

// A pack of two episodes and a note. Its links, when it has them, belong to
// the two selected episodes one to one; an archive link after them makes
// them three, which belong to no file, so a season pack is walked instead.
std::string info(const std::string &status, bool with_links, bool archive_link = false) {
  return "{\"id\":\"T1\",\"filename\":\"Show.S01\",\"status\":\"" + status +
         "\",\"files\":[{\"id\":1,\"path\":\"/Show.S01E01.mkv\",\"bytes\":700,\"selected\":1},"
         "{\"id\":2,\"path\":\"/Show.S01E02.mkv\",\"bytes\":900,\"selected\":1},"
         "{\"id\":3,\"path\":\"/notes.txt\",\"bytes\":5,\"selected\":0}],\"links\":[" +
         (with_links ? "\"https://hoster.example/d/E01\",\"https://hoster.example/d/E02\"" : "") +
         (archive_link ? ",\"https://hoster.example/d/all.rar\"" : "") + "]}";
}

std::string unrestrict_url(const std::string &link) { return kApi.unrestrict(link); }

const std::string kUnrE01 = canned("unrestrict_E01.json");
const std::string kUnrE02 = canned("unrestrict_E02.json");
const std::string kTorrentFile = vorn_test::canned("show.torrent");

enum class Op { validate, list, stream, download, flat_list, fake_validate, fake_controls, redact };

struct Route {
  std::string method;
  std::string url;
  Reply reply;
};

struct Case {
  const char *name;
  Op op;
  std::string settings;
  std::string arg;  // folder, entry, config or URL
  std::vector<Route> routes;
  int32_t expect_code;
  int32_t dst_len = 8192;
  bool writes = true;
};

Route get(const std::string &url, int32_t status, const std::string &body) { return {"GET", url, vorn_test::ok(status, body)}; }
Route post(const std::string &url, int32_t status, const std::string &body) { return {"POST", url, vorn_test::ok(status, body)}; }
Route get_fail(const std::string &url, const std::string &error) { return {"GET", url, vorn_test::fail(error)}; }

const std::string kUser = kApi.user();
const std::string kInfo = kApi.info("T1");
const std::string kSelect = kApi.select("T1");
const std::string kDelete = kApi.remove("T1");
const std::string kAddMagnet = kApi.url("/torrents/addMagnet") + "&magnet=" + kMagnetEnc;
const std::string kAddTorrent = kApi.add_torrent();
const std::string kAdd = canned("transfer_added.json");
const std::string kUserDoc = canned("account.json");

std::string cfg(const std::string &link, const std::string &extra = "") {
  return "{\"Link\":\"" + link + "\"" + extra + "}";
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

std::vector<Case> cases() {
  std::vector<Case> c;
  c.push_back({"validate", Op::validate, kSettings, "", {get(kUser, 200, kUserDoc)}, 0});
  c.push_back({"validate_generated_id", Op::validate, kSettingsNoId, "", {get(kUser, 200, kUserDoc)}, 0});
  c.push_back({"validate_oauth", Op::validate,
               "{\"ClientId\":\"c\",\"ClientSecret\":\"s\",\"RefreshToken\":\"r\",\"access_token\":\"" + kToken + "\"}",
               "", {get(kUser, 200, "{\"email\":\"v@example.test\",\"premium\":true}")}, 0});
  c.push_back({"validate_401_document", Op::validate, kSettings, "",
               {get(kUser, 401, service_error("bad_token"))}, VORN_E_AUTH});
  c.push_back({"validate_200_error_document", Op::validate, kSettings, "",
               {get(kUser, 200, "{\"error\":\"x\",\"error_code\":7}")}, VORN_E_FAILED});
  c.push_back({"validate_transport_failure", Op::validate, kSettings, "",
               {get_fail(kUser, "\r\n  connection reset\r\nsecond line")}, VORN_E_TRANSPORT});
  c.push_back({"validate_small_area", Op::validate, kSettings, "", {get(kUser, 200, kUserDoc)},
               VORN_E_BUFFER_TOO_SMALL, 16});
  c.push_back({"settings_other_runtime", Op::validate, "{\"RuntimeType\":\"Other\",\"APIKey\":\"k\"}", "", {},
               VORN_E_INVALID});
  c.push_back({"list_root", Op::list, kSettings, "", {}, 0});
  c.push_back({"list_unknown_folder", Op::list, kSettings, "nothing-here", {}, VORN_E_NOT_FOUND});
  c.push_back({"list_torrents", Op::list, kSettings, "torrents",
               {get(kApi.page("/torrents", 1), 200, canned("transfer_list.json"))},
               0});
  c.push_back({"list_torrents_object", Op::list, kSettings, "/torrents",
               {get(kApi.page("/torrents", 1), 200, "{\"a\":1}")}, VORN_E_FAILED});
  c.push_back({"list_downloads", Op::list, kSettings, "downloads",
               {get(kApi.page("/downloads", 1), 200, canned("download_list.json"))},
               0});
  c.push_back({"list_transfer", Op::list, kSettings, "tT1", {get(kInfo, 200, info("downloaded", true))}, 0});
  c.push_back({"list_transfer_429", Op::list, kSettings, "tT1",
               {get(kInfo, 429, service_error("too_many_requests"))}, VORN_E_RATE_LIMITED});
  c.push_back({"stream", Op::stream, kSettings, "{\"locator\":\"https://hoster.example/d/E01\"}",
               {post(unrestrict_url("https://hoster.example/d/E01"), 200, kUnrE01)}, 0});
  c.push_back({"stream_503_document", Op::stream, kSettings, "{\"link\":\"https://hoster.example/d/E01\"}",
               {post(unrestrict_url("https://hoster.example/d/E01"), 503,
                     service_error("service_unavailable"))},
               VORN_E_TRANSPORT});
  c.push_back({"stream_bad_entry", Op::stream, kSettings, "{\"locator\":5}", {}, VORN_E_NOT_FOUND});
  c.push_back({"download_writes_off", Op::download, kSettings, cfg(kMagnet), {}, VORN_E_WRITES_DISABLED, 8192,
               false});
  c.push_back({"download_bad_config", Op::download, kSettings, "{\"Link\":\"\"}", {}, VORN_E_INVALID});
  c.push_back({"download_magnet_instant", Op::download, kSettings, cfg(kMagnet),
               {post(kAddMagnet, 201, kAdd), get(kInfo, 200, info("waiting_files_selection", false)),
                get(kInfo, 200, info("downloaded", true)), post(kSelect, 204, ""),
                post(unrestrict_url("https://hoster.example/d/E01"), 200, kUnrE02)},
               0});
  c.push_back({"download_not_ready_fallback", Op::download, kSettings, cfg(kMagnet),
               {post(kAddMagnet, 201, kAdd), get(kInfo, 200, info("downloading", false)), post(kSelect, 204, "")},
               VORN_E_NOT_FOUND});
  c.push_back({"download_keep_instant_delete", Op::download, kSettings, cfg(kMagnet, ",\"KeepInstantOnly\":true"),
               {post(kAddMagnet, 201, kAdd), get(kInfo, 200, info("downloading", false)), post(kSelect, 204, ""),
                get(kInfo, 200, info("downloading", false)), get(kInfo, 404, service_error("unknown_ressource")),
                get(kDelete, 204, "")},
               VORN_E_NOT_FOUND});
  c.push_back({"download_season_pack", Op::download, kSettings,
               cfg(kMagnet, ",\"FullSeason\":true,\"Season\":1,\"Episode\":2"),
               {post(kAddMagnet, 201, kAdd), get(kInfo, 200, info("waiting_files_selection", false)),
                get(kInfo, 200, info("downloaded", true)), post(kSelect, 204, ""),
                post(unrestrict_url("https://hoster.example/d/E02"), 200, kUnrE02)},
               0});
  c.push_back({"download_season_pack_walk", Op::download, kSettings,
               cfg(kMagnet, ",\"FullSeason\":true,\"Season\":1,\"Episode\":2"),
               {post(kAddMagnet, 201, kAdd), get(kInfo, 200, info("waiting_files_selection", false)),
                get(kInfo, 200, info("downloaded", true, true)), post(kSelect, 204, ""),
                post(unrestrict_url("https://hoster.example/d/E01"), 200, kUnrE01),
                post(unrestrict_url("https://hoster.example/d/E02"), 200, kUnrE02)},
               0});
  c.push_back({"download_season_pack_no_match", Op::download, kSettings,
               cfg(kMagnet, ",\"FullSeason\":true,\"Season\":3,\"Episode\":2,\"KeepInstantOnly\":true"),
               {post(kAddMagnet, 201, kAdd), get(kInfo, 200, info("waiting_files_selection", false)),
                get(kInfo, 200, info("downloaded", true)), post(kSelect, 204, ""), get(kDelete, 204, ""),
                get(kInfo, 404, "")},
               0});
  c.push_back({"download_existing_transfer", Op::download, kSettings,
               cfg(kMagnet, ",\"TransferId\":\"T1\",\"FullSeason\":true,\"Season\":1,\"Episode\":2"),
               {get(kInfo, 200, info("waiting_files_selection", false)), get(kInfo, 200, info("downloaded", true)),
                post(kSelect, 204, ""), post(unrestrict_url("https://hoster.example/d/E02"), 200, kUnrE02)},
               0});
  c.push_back({"download_whole_pack_removed", Op::download, kSettings,
               cfg(kMagnet, ",\"WholePack\":true,\"KeepInstantOnly\":true"),
               {post(kAddMagnet, 201, kAdd), get(kInfo, 200, info("downloading", false)), post(kSelect, 204, ""),
                get(kDelete, 204, "")},
               0});
  c.push_back({"download_probe_redirect", Op::download, kSettings, cfg("https://files.example/get?id=1"),
               {get("https://files.example/get?id=1", 302, kMagnet + "\r\nmore"), post(kAddMagnet, 201, kAdd),
                get(kInfo, 200, info("downloaded", true)), post(kSelect, 204, ""),
                post(unrestrict_url("https://hoster.example/d/E01"), 200, kUnrE01)},
               0});
  c.push_back({"download_probe_torrent", Op::download, kSettings, cfg("https://files.example/show.torrent"),
               {get("https://files.example/show.torrent", 404, kTorrentFile), post(kAddTorrent, 201, "{\"id\":42}"),
                get(kApi.info("42"), 200, "{\"status\":\"magnet_error\",\"files\":[]}")},
               0});
  c.push_back({"download_probe_html", Op::download, kSettings, cfg("https://files.example/page"),
               {get("https://files.example/page", 200, "<html>no</html>")}, VORN_E_FAILED});
  c.push_back({"download_add_403", Op::download, kSettings, cfg(kMagnet),
               {post(kAddMagnet, 403, service_error("permission_denied"))}, VORN_E_AUTH});
  c.push_back({"flat_list_without_area", Op::flat_list, kSettings, "downloads",
               {get(kApi.page("/downloads", 1), 200, "[{\"id\":\"D1\",\"filename\":\"a.mkv\",\"filesize\":5}]")},
               0});
  c.push_back({"fake_transport_validate", Op::fake_validate, kSettings, "", {}, 0});
  c.push_back({"fake_transport_controls", Op::fake_controls, "", "", {}, 0});
  c.push_back({"redact", Op::redact, "", "https://user:secret-pw@host.example/p?a=1&token=SECRET-VALUE&b=2#f", {}, 0});
  return c;
}

// The test's transport: TestIo behind callbacks that suspend the failure
// counter, so that only the library's allocations are counted.
struct Guarded {
  vorn_io inner;
  static int get_cb(void *user, const char *url, char **body, int32_t *status, char **error) {
    failing_alloc::Pause p;
    vorn_io &in = static_cast<Guarded *>(user)->inner;
    return in.get(in.user, url, body, status, error);
  }
  static int post_cb(void *user, const char *url, const char *b, const char *ct, char **body, int32_t *status,
                     char **error) {
    failing_alloc::Pause p;
    vorn_io &in = static_cast<Guarded *>(user)->inner;
    return in.post(in.user, url, b, ct, body, status, error);
  }
  static void free_cb(void *user, char *ptr) {
    failing_alloc::Pause p;
    vorn_io &in = static_cast<Guarded *>(user)->inner;
    in.free(in.user, ptr);
  }
  vorn_io table() { return vorn_io{this, get_cb, post_cb, free_cb}; }
};

void script_fake() {
  vorn_fake_reset();
  vorn_fake_set("GET", kUser.c_str(), 200, kUserDoc.c_str());
}

// Runs the case once, armed as the caller chose; the transport is fresh.
// The run without failures must make exactly the requests of the script. A
// failed allocation may take the operation off it: a setting or a link that
// cannot be copied counts as absent, so another host or link is asked for,
// which the service refuses, and the operation may end before it has made
// every request.
Outcome run(const Case &c, size_t fail_at, Mode mode, TestIo &io_rec) {
  for (const Route &r : c.routes) io_rec.on(r.method, r.url, r.reply);
  if (fail_at > 0) io_rec.set_default(vorn_test::ok(404, ""));
  Guarded guarded{io_rec.table()};
  vorn_io io = guarded.table();
  vorn_allow_writes(c.writes ? 1 : 0);
  if (c.op == Op::fake_validate) script_fake();
  if (c.op == Op::fake_controls) vorn_fake_reset();
  std::vector<char> area(static_cast<size_t>(c.dst_len) + 1, 'Q');
  area[0] = 0;
  char *dst = area.data();
  const vorn_handler *h = kelda_get();
  Outcome o;
  failing_alloc::arm(fail_at, mode);
  switch (c.op) {
    case Op::validate:
      o.code = h->validate(&io, c.settings.c_str(), dst, c.dst_len);
      break;
    case Op::list:
      o.code = h->list(&io, c.settings.c_str(), c.arg.empty() ? nullptr : c.arg.c_str(), dst, c.dst_len);
      break;
    case Op::stream:
      o.code = h->stream_url(&io, c.settings.c_str(), c.arg.c_str(), dst, c.dst_len);
      break;
    case Op::download:
      o.code = h->download(&io, c.settings.c_str(), c.arg.c_str(), dst, c.dst_len);
      break;
    case Op::flat_list: {
      int32_t set = vorn_set_io(&io);
      o.code = set != 0 ? set : vorn_list(c.settings.c_str(), c.arg.c_str(), nullptr, 0);
      break;
    }
    case Op::fake_validate:
      vorn_use_fake();
      o.code = vorn_validate(c.settings.c_str(), dst, c.dst_len);
      break;
    case Op::fake_controls: {
      // Scripting and inspecting the scripted transport: each control either
      // works or reports -9, and the inspectors never give NULL.
      int a = vorn_fake_set("GET", "https://h.example/a", 200, "body-a");
      int b = vorn_fake_fail("POST", "https://h.example/b", nullptr);
      int d = vorn_fake_set("GET", "https://h.example/a", 201, nullptr);
      const char *last_body = vorn_fake_last_body("https://h.example/b");
      const char *last_url = vorn_fake_last_url();
      int calls = vorn_fake_calls(nullptr, nullptr);
      o.code = 0;
      for (int r : {a, b, d})
        if (r != 0) o.code = r;
      if (!last_body || !last_url || calls != 0) o.code = -100;
      break;
    }
    case Op::redact:
      o.result = vorn_redact(c.arg.c_str());
      break;
  }
  failing_alloc::disarm();
  if (failing_alloc::hit()) io_rec.allow_unused();
  if (c.op == Op::flat_list || c.op == Op::fake_validate) {
    vorn_set_io(nullptr);
  }
  if (c.op != Op::redact) {
    o.dst = dst;
    o.error = vorn_last_error();
    o.result = vorn_result_json();
  }
  return o;
}

// Texts an allocation failure may bring about, with the codes they go with.
struct Allowed {
  const char *pattern;
  std::vector<int32_t> codes;
};

const std::vector<Allowed> &allowed() {
  static const std::vector<Allowed> k = {
      {"out of memory", {VORN_E_FAILED, VORN_E_TRANSPORT}},
      {"out of memory serialising the torrent", {VORN_E_FAILED}},
      {"(GET|POST) .*: out of memory", {VORN_E_TRANSPORT}},
      {"", {VORN_E_FAILED}},
      {"output buffer too small", {VORN_E_BUFFER_TOO_SMALL}},
      {"(user|torrents|downloads|torrents/info) did not return JSON", {VORN_E_FAILED}},
      {"(user|torrents|downloads|torrents/info|selectFiles|unrestrict/link|torrents/delete|add torrent) answered HTTP "
       "[0-9]+",
       {VORN_E_AUTH, VORN_E_NOT_FOUND, VORN_E_RATE_LIMITED, VORN_E_TRANSPORT, VORN_E_FAILED}},
      {"(torrents/info|unrestrict/link|user|entry|config|settings) (is|are) not a JSON object",
       {VORN_E_FAILED, VORN_E_INVALID}},
      {"the list is not a JSON array", {VORN_E_FAILED}},
      {"APIKey is empty and the OAuth tuple is incomplete", {VORN_E_INVALID}},
      {"OAuth settings need an access_token", {VORN_E_INVALID}},
      {"config has no Link", {VORN_E_INVALID}},
      {"entry carries no link", {VORN_E_NOT_FOUND}},
      {"unrestrict/link returned no download", {VORN_E_NOT_FOUND}},
      {"user carries no username", {VORN_E_FAILED}},
      {"add torrent returned no id", {VORN_E_FAILED}},
      {"torrents/info carries no recognisable fields", {VORN_E_FAILED}},
      {"Link is not a magnet, a redirect-to-magnet or a torrent file", {VORN_E_FAILED}},
      {"the transfer never became ready and holds no files", {VORN_E_NOT_FOUND}},
      {"the transfer never became ready; the legacy returned the largest file's path", {VORN_E_NOT_FOUND}},
      {"the transfer holds no file for season [0-9]+ episode [0-9]+; the largest file's path is returned",
       {VORN_E_NOT_FOUND}},
  };
  return k;
}

bool allowed_failure(int32_t code, const std::string &error) {
  for (const Allowed &a : allowed()) {
    if (!std::regex_match(error, std::regex(a.pattern))) continue;
    for (int32_t c : a.codes)
      if (c == code) return true;
  }
  return false;
}

// Generated identifiers differ from run to run.
std::string without_uuid(const std::string &text) {
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-9[0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_replace(text, uuid, "<uuid>");
}

// A failed exchange whose redacted URL was cut short (the redaction could
// not grow its buffer): the same method and line, a prefix of the URL.
bool cut_exchange_text(const std::string &base, const std::string &error) {
  static const std::regex form("(GET|POST) (.*): (.*)");
  std::smatch b, e;
  if (!std::regex_match(base, b, form) || !std::regex_match(error, e, form)) return false;
  return b[1] == e[1] && b[3] == e[3] && b[2].str().compare(0, e[2].length(), e[2].str()) == 0;
}

// Checks one run. base is the outcome without failures.
void check_run(const Case &c, const Outcome &base, const Outcome &o, bool hit, const std::string &where) {
  SCOPED_TRACE(where);
  if (c.op == Op::redact) {
    // A cut redaction is a prefix of the full one, so it never holds what the
    // full redaction drops or masks.
    EXPECT_EQ(base.result.compare(0, o.result.size(), o.result), 0) << o.result;
    return;
  }
  if (c.op == Op::fake_controls) {
    EXPECT_TRUE(o.code == 0 || o.code == VORN_E_BUFFER_TOO_SMALL) << o.code;
    return;
  }
  EXPECT_GE(o.code, -9);
  EXPECT_LE(o.code, 0);
  EXPECT_EQ(o.error.find('\n'), std::string::npos) << o.error;
  if (!hit) {
    EXPECT_EQ(o.code, base.code);
    EXPECT_EQ(without_uuid(o.dst), without_uuid(base.dst));
    EXPECT_EQ(o.error, base.error);
    return;
  }
  // The area: the answer, an envelope or "".
  if (o.code == 0) {
    if (base.code == 0) {
      // A success is the whole answer: nothing a failed allocation cost
      // (a setting, a name) is left out of it silently.
      EXPECT_EQ(without_uuid(o.dst), without_uuid(base.dst));
    }
    if (c.op != Op::flat_list) {
      EXPECT_TRUE(reads_as_json(o.dst)) << o.dst;
    }
    if (!o.result.empty()) {
      EXPECT_TRUE(reads_as_json(o.result)) << o.result;
    }
    EXPECT_EQ(o.error, "");
    return;
  }
  std::string env_error;
  bool envelope = !o.dst.empty() && vorn_test::envelope_error(o.dst, &env_error);
  EXPECT_TRUE(o.dst.empty() || envelope) << o.dst;
  if (envelope && !o.error.empty()) {
    EXPECT_EQ(env_error, o.error);
  }
  const std::string &shown = envelope ? env_error : o.error;
  if (o.code == base.code && (shown == base.error || cut_exchange_text(base.error, shown))) return;
  if (shown.empty() && o.error.empty() && !envelope) return;  // neither text could be kept
  EXPECT_TRUE(allowed_failure(o.code, shown)) << "code " << o.code << ", error \"" << shown << "\"";
}

class AllocFailure : public ::testing::TestWithParam<Case> {};

TEST_P(AllocFailure, EveryAllocationFailsInTurn) {
  const Case &c = GetParam();
  Outcome base;
  size_t sites = 0;
  {
    TestIo io;
    base = run(c, 0, Mode::once, io);
    sites = failing_alloc::disarm();
    EXPECT_EQ(io.outstanding(), 0u);
    EXPECT_EQ(io.bad_frees(), 0);
  }
  if (c.op != Op::redact && c.op != Op::fake_controls) {
    ASSERT_EQ(base.code, c.expect_code) << base.dst << " / " << base.error;
  }
  for (Mode mode : {Mode::once, Mode::sticky}) {
    size_t n = 1;
    for (; n < 100000; ++n) {
      TestIo io;
      Outcome o = run(c, n, mode, io);
      bool hit = failing_alloc::hit();
      check_run(c, base, o, hit, std::string(mode == Mode::once ? "once" : "sticky") + " at allocation " +
                                     std::to_string(n));
      EXPECT_EQ(io.outstanding(), 0u) << "allocation " << n;
      EXPECT_EQ(io.bad_frees(), 0) << "allocation " << n;
      if (::testing::Test::HasFailure()) break;
      if (!hit) break;
    }
    if (mode == Mode::once && !::testing::Test::HasFailure()) {
      printf("[ alloc ] %-32s %zu allocation sites failed in turn\n", c.name, n - 1);
      EXPECT_EQ(n - 1, sites);
    }
  }
  EXPECT_EQ(VORN_LEAK_CHECK(), 0) << "leak after " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Operations, AllocFailure, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// Growth sweeps: a buffer grows when its text passes 255, 511, 1023 ...
// bytes, so only the append that crosses such a mark can fail. Each sweep
// moves that mark over every piece of a URL or an answer by lengthening one
// text a byte at a time, and fails every allocation of each run in turn.
struct Sweep {
  const char *name;
  size_t from, to;  // lengths tried
  std::function<Case(size_t)> make;
};

std::string host_of(size_t n) { return std::string(n, 'h') + ".test"; }
std::string settings_host(const std::string &host) {
  return vorn_test::settings_with_key(kToken, "\"ID\":\"src-1\",\"Host\":\"" + host + "\"");
}
std::string rows_named(const std::string &name, bool downloads) {
  std::string row = downloads ? "{\"id\":\"D1\",\"filename\":\"" + name + "\",\"filesize\":5,\"download\":\"https://c/" +
                                    name + "\"}"
                              : "{\"id\":\"A1\",\"filename\":\"" + name + "\",\"bytes\":700}";
  return "[" + row + "," + row + "," + row + "]";
}

std::vector<Sweep> sweeps() {
  return {
      {"validate_host", 200, 262,
       [](size_t n) {
         std::string h = host_of(n);
         return Case{"", Op::validate, settings_host(h), "", {get(vorn_test::Api(kToken, h).user(), 200, kUserDoc)}, 0};
       }},
      {"transfer_host", 200, 262,
       [](size_t n) {
         std::string h = host_of(n);
         return Case{"", Op::list, settings_host(h), "tT1",
                     {get(vorn_test::Api(kToken, h).info("T1"), 200, info("downloaded", true))}, 0};
       }},
      {"stream_host", 200, 262,
       [](size_t n) {
         std::string h = host_of(n);
         return Case{"", Op::stream, settings_host(h), "{\"locator\":\"https://hoster.example/d/E01\"}",
                     {post(vorn_test::Api(kToken, h).unrestrict("https://hoster.example/d/E01"), 200, kUnrE01)},
                     0};
       }},
      {"validate_id", 60, 240,
       [](size_t n) {
         std::string settings = vorn_test::settings_with_key(kToken, "\"ID\":\"" + std::string(n, 'i') + "\"");
         return Case{"", Op::validate, settings, "", {get(kUser, 200, kUserDoc)}, 0};
       }},
      {"torrents_name", 0, 110,
       [](size_t n) {
         return Case{"", Op::list, kSettings, "torrents",
                     {get(kApi.page("/torrents", 1), 200, rows_named(std::string(n, 'n'), false))}, 0};
       }},
      {"downloads_name", 0, 110,
       [](size_t n) {
         return Case{"", Op::list, kSettings, "downloads",
                     {get(kApi.page("/downloads", 1), 200, rows_named(std::string(n, 'n'), true))}, 0};
       }},
      {"stream_name", 100, 240,
       [](size_t n) {
         std::string answer = "{\"download\":\"https://cdn.example/E01.mkv\",\"filename\":\"" + std::string(n, 'f') +
                              "\",\"filesize\":700}";
         return Case{"", Op::stream, kSettings, "{\"locator\":\"https://hoster.example/d/E01\"}",
                     {post(unrestrict_url("https://hoster.example/d/E01"), 200, answer)}, 0};
       }},
      {"download_name", 60, 240,
       [](size_t n) {
         std::string answer = "{\"download\":\"https://cdn.example/E01.mkv\",\"filename\":\"" + std::string(n, 'f') +
                              "\",\"filesize\":700}";
         return Case{"", Op::download, kSettings, cfg(kMagnet),
                     {post(kAddMagnet, 201, kAdd), get(kInfo, 200, info("downloaded", true)), post(kSelect, 204, ""),
                      post(unrestrict_url("https://hoster.example/d/E01"), 200, answer)},
                     0};
       }},
  };
}

void PrintTo(const Sweep &s, std::ostream *os) { *os << s.name; }

class AllocSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(AllocSweep, GrowthFailsAtEveryPiece) {
  const Sweep &sw = GetParam();
  size_t runs = 0;
  for (size_t len = sw.from; len <= sw.to && !::testing::Test::HasFailure(); ++len) {
    Case c = sw.make(len);
    c.name = sw.name;
    TestIo base_io;
    Outcome base = run(c, 0, Mode::once, base_io);
    ASSERT_EQ(base.code, c.expect_code) << "length " << len << ": " << base.dst << " / " << base.error;
    for (size_t n = 1; n < 100000; ++n) {
      TestIo io;
      Outcome o = run(c, n, Mode::once, io);
      bool hit = failing_alloc::hit();
      runs++;
      check_run(c, base, o, hit, "length " + std::to_string(len) + ", allocation " + std::to_string(n));
      EXPECT_EQ(io.outstanding(), 0u);
      if (::testing::Test::HasFailure() || !hit) break;
    }
  }
  printf("[ alloc ] sweep %-26s %zu runs\n", sw.name, runs);
  EXPECT_EQ(VORN_LEAK_CHECK(), 0) << "leak after sweep " << sw.name;
}

INSTANTIATE_TEST_SUITE_P(Buffers, AllocSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep> &i) { return std::string(i.param.name); });

}  // namespace
