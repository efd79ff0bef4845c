// The download operation through the download slot: the writes gate, the
// configuration, transfer creation (magnet add, probe, torrent upload, the add
// answer) and the resolution of the new transfer, with the exact sequence of
// requests on every path.
#include <string>
#include <vector>

#include "service_support.h"

using namespace svc;
using vorn_test::url_decode;
using vorn_test::ok;
using vorn_test::Reply;

namespace {

const std::string kMagnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789ABCDEF01234567&dn=Show Pack";
const std::string kPayload = R"({"id":"T1","uri":"x"})";
const std::string kTorrent = "d8:announce20:http://t.example/ann4:infod6:lengthi5e4:name1:aee";

bool strip(const std::string &s, const std::string &prefix, const std::string &suffix, std::string *mid) {
  if (s.size() < prefix.size() + suffix.size() || s.compare(0, prefix.size(), prefix) != 0 ||
      s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  *mid = s.substr(prefix.size(), s.size() - prefix.size() - suffix.size());
  return true;
}

// A short name for each request, checking the parts that the name leaves out
// (method, token form, content type, form field names).
std::string describe(const vorn_test::Request &q) {
  const std::string form = "application/x-www-form-urlencoded";
  const std::string tail = "?auth_token=" + kTokenEnc;
  std::string mid;
  if (q.method == "POST" && q.url == kApi.url("/torrents/addMagnet") && strip(q.body, "magnet=", "", &mid)) {
    EXPECT_EQ(q.content_type, form);
    return "magnet " + url_decode(mid);
  }
  if (q.method == "POST" && q.url == kApi.url("/torrents/addTorrent")) {
    EXPECT_EQ(q.content_type, "application/x-bittorrent");
    return "torrent " + q.body;
  }
  if (q.method == "POST" && q.url == kApi.url("/unrestrict/link") && strip(q.body, "link=", "", &mid)) {
    EXPECT_EQ(q.content_type, form);
    return "unr " + url_decode(mid);
  }
  if (q.method == "POST" && strip(q.url, kApi.base() + "/torrents/selectFiles/", tail, &mid)) {
    EXPECT_EQ(q.content_type, form);
    return "sel " + url_decode(mid) + " " + q.body;
  }
  if (q.method == "GET" && strip(q.url, kApi.base() + "/torrents/info/", tail, &mid)) return "info " + url_decode(mid);
  if (q.method == "GET" && strip(q.url, kApi.base() + "/torrents/delete/", tail, &mid)) return "del " + url_decode(mid);
  if (q.method == "GET") return "probe " + q.url;
  return q.method + " " + q.url;
}

std::string config(const std::string &link, const std::string &extra = "") {
  return R"({"Link":")" + link + "\"" + (extra.empty() ? "" : "," + extra) + "}";
}

struct Flow;

class DownloadTest : public ServiceTest {
 protected:
  void SetUp() override { vorn_allow_writes(1); }

  // Runs a flow against a fresh transport: before are the requests ahead of
  // the resolution (the add, or none for an existing transfer), payload the
  // Payload the answers carry.
  void check_flow(const Flow &f, const std::vector<std::string> &before, const std::string &payload);

  std::vector<std::string> described() const {
    std::vector<std::string> r;
    for (const auto &q : io.requests()) r.push_back(describe(q));
    return r;
  }
  void answer_add(const Reply &r) { io.on("POST", kApi.url("/torrents/addMagnet") + "&magnet=" + pct(kMagnet), r); }
};

TEST_F(DownloadTest, WritesOffSendsNothing) {
  vorn_allow_writes(0);
  const std::string magnet = config(kMagnet);
  for (const char *cfg : {magnet.c_str(), "not json", "{}", static_cast<const char *>(nullptr)}) {
    Outcome o = download(cfg);
    EXPECT_EQ(o.code, VORN_E_WRITES_DISABLED);
    EXPECT_EQ(o.error, "download() adds transfers to the account; call vorn_allow_writes(1) first");
    EXPECT_EQ(o.dst, envelope(o.error));
  }
  EXPECT_EQ(io.count(), 0u);
  vorn_allow_writes(1);
}

TEST_F(DownloadTest, ConfigurationErrors) {
  const std::string long_link = "https://x.example/" + std::string(3073 - 18, 'a');
  const struct {
    std::string config;
    const char *error;
  } cases[] = {
      {"", "config is not a JSON object"},
      {"[]", "config is not a JSON object"},
      {"null", "config is not a JSON object"},
      {"{} x", "config is not a JSON object"},
      {"{}", "config has no Link"},
      {R"({"Link":""})", "config has no Link"},
      {R"({"link":"magnet:?x"})", "config has no Link"},
      {R"({"Link":5,"Link":"https://x.example/a"})", "config has no Link"},
      {R"({"Link":"\u0000abc"})", "config has no Link"},
      {config(long_link), "Link longer than 3 KiB"},
      {config(kMagnet, R"("TransferId":"")"), "TransferId is neither a non-empty string nor an integer"},
      {config(kMagnet, R"("TransferId":null)"), "TransferId is neither a non-empty string nor an integer"},
      {config(kMagnet, R"("TransferId":7.0)"), "TransferId is neither a non-empty string nor an integer"},
      {R"({"TransferId":"T1"})", "config has no Link"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.config.substr(0, 40));
    Outcome o = download(c.config);
    EXPECT_EQ(o.code, VORN_E_INVALID);
    EXPECT_EQ(o.error, c.error);
  }
  Outcome o = download(static_cast<const char *>(nullptr));
  EXPECT_EQ(o.code, VORN_E_INVALID);
  EXPECT_EQ(o.error, "config is NULL");
  EXPECT_EQ(io.count(), 0u);

  // 3072 bytes is still a link: it is probed.
  const std::string at_limit = long_link.substr(0, 3072);
  io.on_get(at_limit, 404, "");
  o = download(config(at_limit));
  EXPECT_EQ(o.error, "Link is not a magnet, a redirect-to-magnet or a torrent file");
  EXPECT_EQ(described(), std::vector<std::string>{"probe " + at_limit});
}

TEST_F(DownloadTest, ProbeOutcomes) {
  const std::string link = "https://files.example/get?id=1";
  const std::string good = "magnet:?xt=urn:btih:ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  const std::string not_it = "Link is not a magnet, a redirect-to-magnet or a torrent file";
  const struct {
    const char *name;
    std::string link;
    Reply probe;
    std::vector<std::string> requests;  // the probe, then what it led to
    int32_t code;
    std::string error;
  } cases[] = {
      {"redirect to magnet", link, ok(302, good + "\r\nLocation: elsewhere"), {"probe " + link, "magnet " + good},
       VORN_E_NOT_FOUND, "add torrent answered HTTP 404"},
      {"redirect with LF only", link, ok(200, good + "\nmore"), {"probe " + link, "magnet " + good},
       VORN_E_NOT_FOUND, "add torrent answered HTTP 404"},
      {"invalid magnet first line", link, ok(200, "magnet:?xt=urn:btih:zz\r\n" + good), {"probe " + link},
       VORN_E_FAILED, not_it},
      {"torrent even with 404", link, ok(404, kTorrent), {"probe " + link, "torrent " + kTorrent},
       VORN_E_NOT_FOUND, "add torrent answered HTTP 404"},
      {"leading blank", link, ok(200, " " + good), {"probe " + link}, VORN_E_FAILED, not_it},
      {"html page", link, ok(200, "<html>hello</html>"), {"probe " + link}, VORN_E_FAILED, not_it},
      {"empty body", link, ok(200, ""), {"probe " + link}, VORN_E_FAILED, not_it},
      {"magnet without a hash is probed", "magnet:?xt=urn:btih:123", vorn_test::fail("no route\nx"),
       {"probe magnet:?xt=urn:btih:123"}, VORN_E_TRANSPORT, "GET magnet:?xt=urn:btih:123: no route"},
      {"probe transport failure", link, vorn_test::fail("refused"), {"probe " + link}, VORN_E_TRANSPORT,
       "GET " + link + ": refused"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    vorn_test::TestIo fresh;
    fresh.on("GET", c.link, c.probe);
    fresh.set_default(ok(404, ""));  // whatever the probe leads to is refused
    Outcome o = download(config(c.link), &fresh);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.error, c.error);
    std::vector<std::string> got;
    for (const auto &q : fresh.requests()) got.push_back(describe(q));
    EXPECT_EQ(got, c.requests);
    EXPECT_EQ(fresh.outstanding(), 0u);
  }
}

// The btih of a magnet link is 40 hex digits or 32 base32 characters (A-Z,
// 2-7, either case): a 32-character hash holding 0, 1, 8 or 9 is no magnet
// link, so the link is probed as a URL instead of being added.
TEST_F(DownloadTest, MagnetHashAlphabet) {
  const std::string base32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  const struct {
    std::string hash;
    bool magnet;
  } cases[] = {
      {base32, true},
      {"abcdefghijklmnopqrstuvwxyz234567", true},
      {"0123456789abcdefABCDEF0123456789abcdef01", true},
      {base32.substr(0, 31) + "0", false},
      {base32.substr(0, 31) + "1", false},
      {"8" + base32.substr(1), false},
      {base32.substr(0, 16) + "9" + base32.substr(17), false},
      {"0123456789abcdefABCDEF0123456789abcdef0g", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.hash);
    const std::string link = "magnet:?xt=urn:btih:" + c.hash + "&dn=x";
    vorn_test::TestIo fresh;
    if (c.magnet) {
      fresh.on("POST", kApi.add_magnet(link), ok(201, kPayload));
      fresh.on("GET", kApi.info("T1"), ok(200, R"({"status":"magnet_conversion"})"));
    } else {
      fresh.on("GET", link, vorn_test::fail("refused"));
    }
    Outcome o = download(config(link), &fresh);
    std::vector<std::string> got;
    for (const auto &q : fresh.requests()) got.push_back(describe(q));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], (c.magnet ? "magnet " : "probe ") + link);
    EXPECT_EQ(o.code, c.magnet ? VORN_OK : VORN_E_TRANSPORT) << o.error;
  }
}

TEST_F(DownloadTest, AddAnswers) {
  const struct {
    const char *name;
    Reply add;
    int32_t code;
    std::string error;
    std::string next;  // the request after the add, if any
  } cases[] = {
      {"integer id", ok(201, R"({"id":42})"), VORN_E_NOT_FOUND, "torrents/info answered HTTP 404", "info 42"},
      {"empty string id", ok(201, R"({"id":""})"), VORN_E_NOT_FOUND, "torrents/info answered HTTP 404", "info "},
      {"real id", ok(201, R"({"id":4.5})"), VORN_E_FAILED, "add torrent returned no id", ""},
      {"null id", ok(201, R"({"id":null,"id":"T"})"), VORN_E_FAILED, "add torrent returned no id", ""},
      {"array answer", ok(201, R"([{"id":"T"}])"), VORN_E_FAILED, "add torrent returned no id", ""},
      {"array id", ok(201, R"({"id":["T"]})"), VORN_E_FAILED, "add torrent returned no id", ""},
      {"no JSON", ok(201, "created"), VORN_E_FAILED, "add torrent returned no id", ""},
      {"empty answer", ok(201, ""), VORN_E_FAILED, "add torrent returned no id", ""},
      {"error document", ok(400, R"({"error":"bad","error_code":2})"), VORN_E_FAILED,
       "add torrent: bad (error_code 2, HTTP 400) — Bad parameter value", ""},
      {"503 page", ok(503, "<html>"), VORN_E_TRANSPORT, "add torrent answered HTTP 503", ""},
      {"401", ok(401, service_error("bad_token")), VORN_E_AUTH,
       "add torrent: bad_token (error_code 8, HTTP 401) — Bad token", ""},
      {"429", ok(429, ""), VORN_E_RATE_LIMITED, "add torrent answered HTTP 429", ""},
      {"transport failure", vorn_test::fail("down"), VORN_E_TRANSPORT,
       "POST " + kApi.url("/torrents/addMagnet").substr(0, kApi.url("/torrents/addMagnet").size() - kTokenEnc.size()) +
           "***: down",
       ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    vorn_test::TestIo fresh;
    fresh.on("POST", kApi.url("/torrents/addMagnet") + "&magnet=" + pct(kMagnet), c.add);
    fresh.set_default(ok(404, ""));  // the new transfer is not there yet
    Outcome o = download(config(kMagnet), &fresh);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.error, c.error);
    std::vector<std::string> want{"magnet " + kMagnet};
    if (!c.next.empty()) want.push_back(c.next);
    std::vector<std::string> got;
    for (const auto &q : fresh.requests()) got.push_back(describe(q));
    EXPECT_EQ(got, want);
    EXPECT_EQ(fresh.outstanding(), 0u);
  }
}

TEST_F(DownloadTest, PayloadIsTheWholeAddAnswerMinified) {
  answer_add(ok(201, "{ \"id\" : \"T1\",\n \"uri\" : \"https://x/T1\", \"n\": [1, 2] }"));
  io.on_get(kApi.info("T1"), 200, R"({"status":"magnet_conversion"})");
  Outcome o = download(config(kMagnet));
  ASSERT_EQ(o.code, VORN_OK) << o.error;
  EXPECT_EQ(o.dst, R"({"id":"T1","uri":"https://x/T1","n":[1,2]})");
}

TEST_F(DownloadTest, LongestMagnetWithUtf8NameGoesOutInTheBody) {
  // 3072 bytes, the configuration's limit; encoded, the name alone is longer
  // than a request URL may be.
  std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=";
  while (magnet.size() + 2 <= 3072) magnet += "\xC3\xA9";  // U+00E9
  while (magnet.size() < 3072) magnet += "x";
  ASSERT_EQ(magnet.size(), 3072u);
  ASSERT_GT(pct(magnet).size(), 8192u);
  io.on_post(kApi.url("/torrents/addMagnet"), 201, kPayload);
  io.on_get(kApi.info("T1"), 200, R"({"status":"magnet_conversion"})");
  Outcome o = download(config(magnet));
  ASSERT_EQ(o.code, VORN_OK) << o.error;
  auto reqs = io.requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs[0].url, kApi.url("/torrents/addMagnet"));
  EXPECT_EQ(reqs[0].body, "magnet=" + pct(magnet));
  EXPECT_EQ(reqs[0].content_type, "application/x-www-form-urlencoded");
}

// A documented limit, not a wanted outcome: the transport table hands answer
// bodies over as NUL-terminated texts, so a torrent body is cut at its first
// NUL byte before the library sees it, and the cut file is what gets uploaded.
// Hosts hand torrent answers back as magnet links for that reason.
TEST_F(DownloadTest, TorrentUploadIsCutAtTheFirstNulByTheTransportTable) {
  const std::string link = "https://files.example/t.torrent";
  io.on_get(link, 200, kTorrent + std::string(1, '\0') + "tail");
  io.on_post(kApi.url("/torrents/addTorrent"), 201, R"({"id":"T1"})");
  io.on_get(kApi.info("T1"), 200, R"({"status":"magnet_error"})");
  Outcome o = download(config(link));
  EXPECT_EQ(o.code, VORN_OK) << o.error;
  EXPECT_EQ(described(), (std::vector<std::string>{"probe " + link, "torrent " + kTorrent, "info T1"}));
}

// Without NUL bytes a torrent file travels whole, however long it is.
TEST_F(DownloadTest, TorrentUploadCarriesTheWholeFile) {
  const std::string link = "https://files.example/long.torrent";
  const std::string comment(10000, 'c');
  const std::string torrent = "d8:announce20:http://t.example/ann7:comment" + std::to_string(comment.size()) + ":" +
                              comment + "4:infod6:lengthi5e4:name1:aee";
  io.on_get(link, 200, torrent);
  io.on_post(kApi.url("/torrents/addTorrent"), 201, R"({"id":"T1"})");
  io.on_get(kApi.info("T1"), 200, R"({"status":"magnet_error"})");
  Outcome o = download(config(link));
  EXPECT_EQ(o.code, VORN_OK) << o.error;
  EXPECT_EQ(described(), (std::vector<std::string>{"probe " + link, "torrent " + torrent, "info T1"}));
}

// --- Resolution -------------------------------------------------------------

const char *kD1 =
    R"({"status":"waiting_files_selection","files":[{"id":1,"path":"/a.mkv","bytes":700},)"
    R"({"id":2,"path":"/b.mkv","bytes":700},{"id":3,"path":"/c.nfo","bytes":5}]})";
const char *kReady = R"({"status":"downloaded","files":[{"id":1,"path":"/a.mkv","bytes":700}],"links":["https://h/a"]})";
const char *kBusy = R"({"status":"downloading","files":[{"id":1,"path":"/a.mkv","bytes":700}],"links":[]})";
const char *kD3 = R"({"status":"downloading","files":[{"id":1,"path":"/small.mkv","bytes":10},)"
                  R"({"id":9,"path":"/big \"cut\".mkv","bytes":900}]})";
const char *kNoFiles = R"({"status":"magnet_conversion"})";
const char *kArchive = R"({"status":"x","files":[{"id":1,"path":"/ep.mkv","bytes":10},{"id":5,"path":"/all.rar","bytes":99}]})";

const char *kPackD1 =
    R"({"status":"waiting_files_selection","files":[{"id":1,"path":"/S1/Show.S01E01.mkv","bytes":100},)"
    R"({"id":2,"path":"/S1/Show.S01E02.mkv","bytes":200},{"id":3,"path":"/S1/Show.S01E03.mkv","bytes":300},)"
    R"({"id":4,"path":"/S1/readme.txt","bytes":5000}]})";
const char *kPackReady =
    R"({"status":"downloaded","files":[{"id":1,"path":"/S1/Show.S01E01.mkv","bytes":100}],)"
    R"("links":["https://h/1","https://h/2","https://h/3"]})";
// Sample clips listed before the episodes, as scene packs list them; the
// last two videos only look like samples.
const char *kSamplePackD1 =
    R"({"status":"waiting_files_selection","files":[{"id":1,"path":"/P/Sample/show.s01e02.mkv","bytes":9},)"
    R"({"id":2,"path":"/P/show-s01e02-sample.mkv","bytes":9},{"id":3,"path":"/P/SAMPLES/a.mkv","bytes":9},)"
    R"({"id":4,"path":"/P/Sample-show.s01e01.mkv","bytes":9},{"id":5,"path":"/P/show.s01e01.sample.mkv","bytes":9},)"
    R"({"id":6,"path":"/P/Show.S01E01.mkv","bytes":100},{"id":7,"path":"/P/Show.S01E02.mkv","bytes":200},)"
    R"({"id":8,"path":"/P/samplers.S01E03.mkv","bytes":300},{"id":9,"path":"/P/examples/e.mkv","bytes":1},)"
    R"({"id":10,"path":"/P/readme.txt","bytes":5}]})";
const char *kOnlySamplesD1 =
    R"({"status":"waiting_files_selection","files":[{"id":1,"path":"/Samples/a.mkv","bytes":9},)"
    R"({"id":2,"path":"/b.SAMPLE.mkv","bytes":9},{"id":3,"path":"/c.txt","bytes":5}]})";
const char *kPackNoVideo = R"({"status":"waiting_files_selection","files":[{"id":4,"path":"/readme.txt","bytes":5}]})";

const std::string kFallbackMsg = "the transfer never became ready; the legacy returned the largest file's path";
std::string no_file_msg(int season, int episode) {
  return "the transfer holds no file for season " + std::to_string(season) + " episode " + std::to_string(episode) +
         "; the largest file's path is returned";
}
const std::string kNoFilesMsg = "the transfer never became ready and holds no files";
const std::string kSeason12 = R"("FullSeason":true,"Season":1,"Episode":2)";

Reply unr(const std::string &url, const std::string &name, int size) {
  return ok(200, R"({"download":")" + url + R"(","filename":")" + name + R"(","filesize":)" + std::to_string(size) +
                     "}");
}
const std::vector<std::pair<std::string, Reply>> kPackLinks = {
    {"https://h/1", unr("https://dl/1", "Show.S01E01.mkv", 100)},
    {"https://h/2", unr("https://dl/2", "Show.S01E02.mkv", 200)},
    {"https://h/3", unr("https://dl/3", "Show.S01E03.mkv", 300)},
};

std::string instant(const std::string &url, const std::string &name_json, int size) {
  return R"({"InstantURL":")" + url + R"(","InstantName":)" + name_json + R"(,"InstantSize":)" +
         std::to_string(size) + R"(,"Payload":)" + kPayload + "}";
}
const std::string kFallback = R"({"FallbackPath":"/big \"cut\".mkv","Payload":)" + kPayload + "}";

struct Flow {
  const char *name;
  std::string extra;                                     // configuration members besides Link
  std::vector<Reply> infos;                              // successive answers of the info request
  std::vector<std::pair<std::string, Reply>> unrestricts;  // hoster link -> answer
  std::vector<std::string> after_add;                    // the requests after the add, in order
  int32_t code;
  std::string result;  // the published result
  std::string error;
  Reply select = ok(204, "");
  Reply remove = ok(204, "");
};

const std::string M = "magnet " + kMagnet;
const std::string kSel1 = "sel T1 files=1";

std::vector<Flow> flows() {
  const std::string keep = R"("KeepInstantOnly":true)";
  std::vector<Flow> f = {
      {"single instant", "", {ok(200, kD1), ok(200, kReady)}, {{"https://h/a", unr("https://dl/a", "a.mkv", 700)}},
       {"info T1", kSel1, "info T1", "unr https://h/a"}, VORN_OK, instant("https://dl/a", R"("a.mkv")", 700), ""},
      {"single instant keeps the transfer", keep, {ok(200, kD1), ok(200, kReady)},
       {{"https://h/a", ok(200, R"({"download":"https://dl/a"})")}},
       {"info T1", kSel1, "info T1", "unr https://h/a"}, VORN_OK, instant("https://dl/a", "null", -1), ""},
      {"single not instant falls back", "", {ok(200, kD1), ok(200, kBusy), ok(200, kD3)}, {},
       {"info T1", kSel1, "info T1", "info T1"}, VORN_E_NOT_FOUND, kFallback, kFallbackMsg},
      {"single not instant, removed, gone", keep, {ok(200, kD1), ok(200, kBusy), ok(404, "")}, {},
       {"info T1", kSel1, "info T1", "del T1", "info T1"}, VORN_E_NOT_FOUND, "", kNoFilesMsg},
      {"single not instant, removed, still listed", keep, {ok(200, kD1), ok(200, kBusy), ok(200, kD3)}, {},
       {"info T1", kSel1, "info T1", "del T1", "info T1"}, VORN_E_NOT_FOUND, kFallback, kFallbackMsg},
      {"single status case matters", "",
       {ok(200, kD1), ok(200, R"({"status":"Downloaded","links":["https://h/a"]})"), ok(200, kNoFiles)}, {},
       {"info T1", kSel1, "info T1", "info T1"}, VORN_E_NOT_FOUND, "", kNoFilesMsg},
      {"single downloaded without links", "",
       {ok(200, kD1), ok(200, R"({"status":"downloaded","files":[{"id":1,"path":"/a","bytes":1}]})"), ok(200, kD3)},
       {}, {"info T1", kSel1, "info T1", "info T1"}, VORN_E_NOT_FOUND, kFallback, kFallbackMsg},
      {"single ready without files is instant", "",
       {ok(200, kD1), ok(200, R"({"status":"downloaded","links":["https://h/a"]})")},
       {{"https://h/a", unr("https://dl/a", "a.mkv", 700)}}, {"info T1", kSel1, "info T1", "unr https://h/a"}, VORN_OK,
       instant("https://dl/a", R"("a.mkv")", 700), ""},
      {"single without files", "", {ok(200, kNoFiles)}, {}, {"info T1"}, VORN_OK, kPayload, ""},
      {"single without files, removed", keep, {ok(200, kNoFiles)}, {}, {"info T1", "del T1"}, VORN_OK, kPayload, ""},
      {"single selects the largest file, video or not", "", {ok(200, kArchive), ok(200, kBusy), ok(404, "")}, {},
       {"info T1", "sel T1 files=5", "info T1", "info T1"}, VORN_E_NOT_FOUND, "", kNoFilesMsg},
      {"full season without episode is a single file", R"("FullSeason":true,"Season":1,"Episode":0)",
       {ok(200, kPackD1), ok(200, kBusy), ok(404, "")}, {},
       {"info T1", "sel T1 files=4", "info T1", "info T1"}, VORN_E_NOT_FOUND, "", kNoFilesMsg},
      {"failed first info", keep, {ok(503, "<html>")}, {}, {"info T1"}, VORN_E_TRANSPORT, "",
       "torrents/info answered HTTP 503"},
      {"a description that is an array", keep, {ok(200, "[]")}, {}, {"info T1"}, VORN_E_FAILED, "",
       "torrents/info is not a JSON object"},
      {"failed unrestrict keeps the transfer", keep, {ok(200, kD1), ok(200, kReady)},
       {{"https://h/a", ok(503, R"({"error":"hoster_unavailable","error_code":19})")}},
       {"info T1", kSel1, "info T1", "unr https://h/a"}, VORN_E_TRANSPORT, "",
       "unrestrict/link: hoster_unavailable (error_code 19, HTTP 503) — Hoster temporarily unavailable"},
      {"failed removal ends the download", keep, {ok(200, kD1), ok(200, kBusy)}, {},
       {"info T1", kSel1, "info T1", "del T1"}, VORN_E_NOT_FOUND, "", "torrents/delete answered HTTP 404",
       ok(204, ""), ok(404, "<html>")},
      {"season pack matches the second link", kSeason12 + "," + keep, {ok(200, kPackD1), ok(200, kPackReady)},
       kPackLinks, {"info T1", "sel T1 files=1,2,3", "info T1", "unr https://h/1", "unr https://h/2"}, VORN_OK,
       instant("https://dl/2", R"("Show.S01E02.mkv")", 200), ""},
      {"season pack leaves sample clips out", kSeason12, {ok(200, kSamplePackD1), ok(200, kPackReady)}, kPackLinks,
       {"info T1", "sel T1 files=6,7,8,9", "info T1", "unr https://h/1", "unr https://h/2"}, VORN_OK,
       instant("https://dl/2", R"("Show.S01E02.mkv")", 200), ""},
      {"season pack of sample clips only selects them", kSeason12,
       {ok(200, kOnlySamplesD1), ok(200, kBusy), ok(200, kNoFiles)}, {},
       {"info T1", "sel T1 files=1,2", "info T1", "info T1"}, VORN_OK, kPayload, ""},
      {"season 0 never matches", R"("FullSeason":true,"Season":0,"Episode":2)",
       {ok(200, kPackD1), ok(200, kPackReady), ok(200, kD3)}, kPackLinks,
       {"info T1", "sel T1 files=1,2,3", "info T1", "unr https://h/1", "unr https://h/2", "unr https://h/3",
        "info T1"},
       VORN_E_NOT_FOUND, kFallback, no_file_msg(0, 2)},
      // Season and Episode count only as JSON integers: a real number, even a
      // whole one, is no season or episode (0), so none of these picks S01E02.
      {"real Season is no season", R"("FullSeason":true,"Season":1.0,"Episode":2)",
       {ok(200, kPackD1), ok(200, kPackReady), ok(200, kD3)}, kPackLinks,
       {"info T1", "sel T1 files=1,2,3", "info T1", "unr https://h/1", "unr https://h/2", "unr https://h/3",
        "info T1"},
       VORN_E_NOT_FOUND, kFallback, no_file_msg(0, 2)},
      {"real Season in exponent form is no season", R"("FullSeason":true,"Season":1e0,"Episode":2)",
       {ok(200, kPackD1), ok(200, kPackReady), ok(200, kD3)}, kPackLinks,
       {"info T1", "sel T1 files=1,2,3", "info T1", "unr https://h/1", "unr https://h/2", "unr https://h/3",
        "info T1"},
       VORN_E_NOT_FOUND, kFallback, no_file_msg(0, 2)},
      {"whole real Episode is no episode", R"("FullSeason":true,"Season":1,"Episode":2.0)",
       {ok(200, kPackD1), ok(200, kBusy), ok(404, "")}, {},
       {"info T1", "sel T1 files=4", "info T1", "info T1"}, VORN_E_NOT_FOUND, "", kNoFilesMsg},
      {"fractional Episode is no episode", R"("FullSeason":true,"Season":1,"Episode":2.5)",
       {ok(200, kPackD1), ok(200, kBusy), ok(404, "")}, {},
       {"info T1", "sel T1 files=4", "info T1", "info T1"}, VORN_E_NOT_FOUND, "", kNoFilesMsg},
      {"season pack without a match, removed", R"("FullSeason":true,"Season":3,"Episode":2,)" + keep,
       {ok(200, kPackD1), ok(200, kPackReady), ok(404, "")}, kPackLinks,
       {"info T1", "sel T1 files=1,2,3", "info T1", "unr https://h/1", "unr https://h/2", "unr https://h/3",
        "del T1", "info T1"},
       VORN_OK, kPayload, ""},
      {"season pack matches on the link's last component", kSeason12,
       {ok(200, kPackD1),
        ok(200, R"({"status":"downloaded","files":[{"id":1,"path":"/x","bytes":1}],)"
                R"("links":["https://h/S01E02/Show.S01E01.mkv","https://h/x/Show.S01E02.mkv"]})")},
       {{"https://h/S01E02/Show.S01E01.mkv", ok(200, R"({"download":"https://dl/1"})")},
        {"https://h/x/Show.S01E02.mkv", ok(200, R"({"download":"https://dl/2","filesize":5})")}},
       {"info T1", "sel T1 files=1,2,3", "info T1", "unr https://h/S01E02/Show.S01E01.mkv",
        "unr https://h/x/Show.S01E02.mkv"},
       VORN_OK, instant("https://dl/2", "null", 5), ""},
      {"season pack matches on the name's last component", R"("FullSeason":true,"Season":2,"Episode":5)",
       {ok(200, kPackD1), ok(200, R"({"status":"downloaded","files":[{"id":1,"path":"/x"}],"links":["https://h/1"]})")},
       {{"https://h/1", unr("https://dl/1", "Show.S01E02/Show.S02E05.mkv", 9)}},
       {"info T1", "sel T1 files=1,2,3", "info T1", "unr https://h/1"}, VORN_OK,
       instant("https://dl/1", R"("Show.S01E02/Show.S02E05.mkv")", 9), ""},
      {"season pack without video files sends no selection", kSeason12,
       {ok(200, kPackNoVideo), ok(200, kBusy), ok(200, kD3)}, {}, {"info T1", "info T1", "info T1"},
       VORN_E_NOT_FOUND, kFallback, kFallbackMsg},
      {"season pack downloaded without files is not ready", kSeason12,
       {ok(200, kPackD1), ok(200, R"({"status":"downloaded","links":["https://h/1","https://h/2"]})"), ok(200, kD3)},
       kPackLinks, {"info T1", "sel T1 files=1,2,3", "info T1", "info T1"}, VORN_E_NOT_FOUND, kFallback,
       kFallbackMsg},
      {"season pack not ready", kSeason12, {ok(200, kPackD1), ok(200, kBusy), ok(200, kNoFiles)}, {},
       {"info T1", "sel T1 files=1,2,3", "info T1", "info T1"}, VORN_OK, kPayload, ""},
      {"season pack still converting has nothing to select", kSeason12,
       {ok(200, kNoFiles), ok(200, kNoFiles), ok(200, kNoFiles)}, {}, {"info T1", "info T1", "info T1"}, VORN_OK,
       kPayload, ""},
      {"season pack unrestrict failure mid-walk keeps the transfer", kSeason12 + "," + keep,
       {ok(200, kPackD1), ok(200, kPackReady)},
       {{"https://h/1", kPackLinks[0].second}, {"https://h/2", ok(503, "<html>")}},
       {"info T1", "sel T1 files=1,2,3", "info T1", "unr https://h/1", "unr https://h/2"}, VORN_E_TRANSPORT, "",
       "unrestrict/link answered HTTP 503"},
      {"failed selection keeps the transfer", kSeason12 + "," + keep, {ok(200, kPackD1)}, {},
       {"info T1", "sel T1 files=1,2,3"}, VORN_E_FAILED, "",
       "selectFiles: bad (error_code 2, HTTP 400) — Bad parameter value", ok(400, R"({"error":"bad","error_code":2})")},
  };
  return f;
}

// --- Season packs whose links belong to their selected files ----------------

// A file of a pack: its path, size, and "selected" as the service writes it.
struct PackFile {
  std::string path;
  int64_t bytes;
  const char *selected;  // "1", "0", "true", or nullptr for none
};

std::string pack_info(const char *status, const std::vector<PackFile> &files, const std::vector<std::string> &links) {
  std::string doc = R"({"id":"T1","status":")" + std::string(status) + R"(","files":[)";
  for (size_t i = 0; i < files.size(); i++) {
    doc += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i + 1) + R"(,"path":")" + files[i].path +
           R"(","bytes":)" + std::to_string(files[i].bytes);
    if (files[i].selected) doc += R"(,"selected":)" + std::string(files[i].selected);
    doc += "}";
  }
  doc += R"(],"links":[)";
  for (size_t i = 0; i < links.size(); i++) doc += (i ? ",\"" : "\"") + links[i] + "\"";
  return doc + "]}";
}

// A scene pack as the service lists it: a special of the same episode number
// first, three episodes, a note.
const std::vector<PackFile> kScenePack = {
    {"/Show.S01.1080p/Specials/Show.S00E02.Behind.The.Scenes.1080p.mkv", 500, "1"},
    {"/Show.S01.1080p/Show.S01E01.1080p.WEB-DL.mkv", 1000, "1"},
    {"/Show.S01.1080p/Show.S01E02.1080p.WEB-DL.mkv", 1100, "1"},
    {"/Show.S01.1080p/Show.S01E03.1080p.WEB-DL.mkv", 1200, "1"},
    {"/Show.S01.1080p/Show.S01.nfo", 9, "0"},
};
const std::vector<std::string> kSceneLinks = {"https://h/s2", "https://h/e1", "https://h/e2", "https://h/e3"};
const std::vector<std::pair<std::string, Reply>> kSceneUnrestricts = {
    {"https://h/s2", unr("https://dl/s2", "Show.S00E02.Behind.The.Scenes.1080p.mkv", 500)},
    {"https://h/e1", unr("https://dl/e1", "Show.S01E01.1080p.WEB-DL.mkv", 1000)},
    {"https://h/e2", unr("https://dl/e2", "Show.S01E02.1080p.WEB-DL.mkv", 1100)},
    {"https://h/e3", unr("https://dl/e3", "Show.S01E03.1080p.WEB-DL.mkv", 1200)},
};
const std::string kSceneSel = "sel T1 files=1,2,3,4";
const std::string kSceneFallback =
    R"({"FallbackPath":"/Show.S01.1080p/Show.S01E03.1080p.WEB-DL.mkv","Payload":)" + kPayload + "}";

std::vector<Flow> paired_flows() {
  const std::string d1 = pack_info("waiting_files_selection", kScenePack, {});
  const std::string d2 = pack_info("downloaded", kScenePack, kSceneLinks);
  auto with = [](std::vector<PackFile> files, const char *selected) {
    for (PackFile &f : files)
      if (f.path.find(".mkv") != std::string::npos) f.selected = selected;
    return files;
  };
  auto pack_of = [](const std::vector<std::string> &paths) {
    std::vector<PackFile> files;
    for (size_t i = 0; i < paths.size(); i++) files.push_back({paths[i], static_cast<int64_t>(1000 + 100 * i), "1"});
    return files;
  };
  // Two versions of the episode, and a name that only implies it.
  const std::vector<PackFile> versions = {{"/P/Show.S01E02.720p.mkv", 700, "1"},
                                          {"/P/Show.E02.Directors.Cut.mkv", 9000, "1"},
                                          {"/P/Show.S01E02.1080p.mkv", 1500, "1"},
                                          {"/P/Show.S01E02.1080p.PROPER.mkv", 1500, "1"}};
  const std::vector<std::string> three = {"https://h/e2a", "https://h/e2b", "https://h/e2c", "https://h/e2d"};
  const std::vector<PackFile> implied = pack_of({"/P/Show - 01 [720p].mkv", "/P/Show - 02 [720p].mkv",
                                                 "/P/Show - 02 [1080p].mkv"});
  const std::string implied_d2 = pack_info("downloaded", implied, {"https://h/i1", "https://h/i2", "https://h/i3"});
  // A sample clip and subtitles selected with the episode state it as well,
  // each with a link of its own.
  const std::vector<PackFile> extras = {{"/P/Sample/show.s01e02.sample.mkv", 50, "1"},
                                        {"/P/Show.S01E02.en.srt", 1, "1"},
                                        {"/P/Show.S01E02.mkv", 1100, "1"}};
  const std::vector<std::string> extras_links = {"https://h/smp", "https://h/srt", "https://h/e2"};
  return {
      {"paired pack plays the episode's link alone, past the special", kSeason12, {ok(200, d1), ok(200, d2)},
       kSceneUnrestricts, {"info T1", kSceneSel, "info T1", "unr https://h/e2"}, VORN_OK,
       instant("https://dl/e2", R"("Show.S01E02.1080p.WEB-DL.mkv")", 1100), ""},
      {"paired pack with selected given as true", kSeason12,
       {ok(200, d1), ok(200, pack_info("downloaded", with(kScenePack, "true"), kSceneLinks))}, kSceneUnrestricts,
       {"info T1", kSceneSel, "info T1", "unr https://h/e2"}, VORN_OK,
       instant("https://dl/e2", R"("Show.S01E02.1080p.WEB-DL.mkv")", 1100), ""},
      {"fewer links than selected files: the walk, past the special", kSeason12,
       {ok(200, d1), ok(200, pack_info("downloaded", kScenePack, {"https://h/s2", "https://h/e1", "https://h/e2"}))},
       kSceneUnrestricts, {"info T1", kSceneSel, "info T1", "unr https://h/s2", "unr https://h/e1", "unr https://h/e2"},
       VORN_OK, instant("https://dl/e2", R"("Show.S01E02.1080p.WEB-DL.mkv")", 1100), ""},
      {"more links than selected files: the walk", kSeason12,
       {ok(200, d1), ok(200, pack_info("downloaded", with(kScenePack, "0"), kSceneLinks))}, kSceneUnrestricts,
       {"info T1", kSceneSel, "info T1", "unr https://h/s2", "unr https://h/e1", "unr https://h/e2"}, VORN_OK,
       instant("https://dl/e2", R"("Show.S01E02.1080p.WEB-DL.mkv")", 1100), ""},
      {"one archive link: the walk finds nothing", kSeason12,
       {ok(200, d1), ok(200, pack_info("downloaded", kScenePack, {"https://h/rar"})), ok(200, d2)},
       {{"https://h/rar", unr("https://dl/rar", "Show.S01.1080p.rar", 9999)}},
       {"info T1", kSceneSel, "info T1", "unr https://h/rar", "info T1"}, VORN_E_NOT_FOUND, kSceneFallback,
       no_file_msg(1, 2)},
      {"the unrestricted name disagrees: the walk", kSeason12, {ok(200, d1), ok(200, d2)},
       {kSceneUnrestricts[0], kSceneUnrestricts[1], {"https://h/e2", unr("https://dl/x", "Show.S01E03.mkv", 1)},
        {"https://h/e3", unr("https://dl/e3", "Show.S01E02.1080p.WEB-DL.mkv", 1200)}},
       {"info T1", kSceneSel, "info T1", "unr https://h/e2", "unr https://h/s2", "unr https://h/e1", "unr https://h/e2",
        "unr https://h/e3"},
       VORN_OK, instant("https://dl/e3", R"("Show.S01E02.1080p.WEB-DL.mkv")", 1200), ""},
      {"no file is the episode: nothing is unrestricted", R"("FullSeason":true,"Season":1,"Episode":7)",
       {ok(200, d1), ok(200, d2), ok(200, d2)}, kSceneUnrestricts, {"info T1", kSceneSel, "info T1", "info T1"},
       VORN_E_NOT_FOUND, kSceneFallback, no_file_msg(1, 7)},
      {"of the versions that state the episode the largest plays", kSeason12,
       {ok(200, pack_info("waiting_files_selection", versions, {})), ok(200, pack_info("downloaded", versions, three))},
       {{"https://h/e2c", unr("https://dl/e2c", "Show.S01E02.1080p.mkv", 1500)}},
       {"info T1", kSceneSel, "info T1", "unr https://h/e2c"}, VORN_OK,
       instant("https://dl/e2c", R"("Show.S01E02.1080p.mkv")", 1500), ""},
      {"names that only imply the episode leave the choice declined", kSeason12,
       {ok(200, pack_info("waiting_files_selection", implied, {})), ok(200, implied_d2), ok(200, implied_d2)}, {},
       {"info T1", "sel T1 files=1,2,3", "info T1", "info T1"}, VORN_E_NOT_FOUND,
       R"({"FallbackPath":"/P/Show - 02 [1080p].mkv","Payload":)" + kPayload + "}", no_file_msg(1, 2)},
      {"a name that implies the episode alone plays", R"("FullSeason":true,"Season":1,"Episode":1)",
       {ok(200, pack_info("waiting_files_selection", implied, {})), ok(200, implied_d2)},
       {{"https://h/i1", unr("https://dl/i1", "Show - 01 [720p].mkv", 1000)}},
       {"info T1", "sel T1 files=1,2,3", "info T1", "unr https://h/i1"}, VORN_OK,
       instant("https://dl/i1", R"("Show - 01 [720p].mkv")", 1000), ""},
      {"of the files that state the episode only a video that is no sample plays", kSeason12,
       {ok(200, pack_info("waiting_files_selection", extras, {})), ok(200, pack_info("downloaded", extras, extras_links))},
       {{"https://h/e2", unr("https://dl/e2", "Show.S01E02.mkv", 1100)}},
       {"info T1", "sel T1 files=3", "info T1", "unr https://h/e2"}, VORN_OK,
       instant("https://dl/e2", R"("Show.S01E02.mkv")", 1100), ""},
      {"paired pack, not ready, keeps its message", kSeason12,
       {ok(200, d1), ok(200, pack_info("downloading", kScenePack, kSceneLinks)), ok(200, d2)}, {},
       {"info T1", kSceneSel, "info T1", "info T1"}, VORN_E_NOT_FOUND, kSceneFallback, kFallbackMsg},
  };
}

void DownloadTest::check_flow(const Flow &f, const std::vector<std::string> &before, const std::string &payload) {
  SCOPED_TRACE(f.name);
  vorn_test::TestIo fresh;
  if (!before.empty()) fresh.on("POST", kApi.url("/torrents/addMagnet") + "&magnet=" + pct(kMagnet), ok(201, kPayload));
  for (const Reply &r : f.infos) fresh.on("GET", kApi.info("T1"), r);
  // The answers a flow may ask for: which it does ask for, the request list
  // below tells.
  const vorn_test::Use may = vorn_test::Use::optional;
  for (const auto &u : f.unrestricts) fresh.on("POST", kApi.unrestrict(u.first), u.second, may);
  fresh.on("POST", kApi.url("/torrents/selectFiles/", "T1"), f.select, may);
  fresh.on("GET", kApi.url("/torrents/delete/", "T1"), f.remove, may);
  Outcome o = download(config(kMagnet, f.extra), &fresh);
  // The flows are written with the add's Payload; an existing transfer's is its id alone.
  std::string result = f.result;
  for (size_t at = result.find(kPayload); at != std::string::npos; at = result.find(kPayload, at + payload.size()))
    result.replace(at, kPayload.size(), payload);
  EXPECT_EQ(o.code, f.code);
  EXPECT_EQ(o.result, result);
  EXPECT_EQ(o.error, f.error);
  EXPECT_EQ(o.dst, f.code == VORN_OK ? result : envelope(f.error));
  std::vector<std::string> want = before;
  want.insert(want.end(), f.after_add.begin(), f.after_add.end());
  std::vector<std::string> got;
  for (const auto &q : fresh.requests()) got.push_back(describe(q));
  EXPECT_EQ(got, want);
  EXPECT_EQ(fresh.outstanding(), 0u);
  EXPECT_EQ(fresh.bad_frees(), 0);
}

// Every flow, the season packs whose links belong to their files among them.
std::vector<Flow> all_flows() {
  std::vector<Flow> all = flows();
  for (Flow &f : paired_flows()) all.push_back(f);
  return all;
}

TEST_F(DownloadTest, ResolutionPaths) {
  for (const Flow &f : all_flows()) check_flow(f, {M}, kPayload);
}

// TransferId resolves a transfer already on the account, as a host does once
// a transfer it added earlier has become ready: the same requests after the
// add, and no add.
TEST_F(DownloadTest, ExistingTransferIsResolvedWithoutAnAdd) {
  for (Flow f : all_flows()) {
    f.extra += std::string(f.extra.empty() ? "" : ",") + R"("TransferId":"T1")";
    check_flow(f, {}, R"({"id":"T1"})");
  }
  io.on_get(kApi.info("77"), 404, "");
  download(config(kMagnet, R"("TransferId":77)"));
  EXPECT_EQ(urls(), std::vector<std::string>{"GET " + kApi.info("77")});  // an integer id, as the add answer may give it
}

// WholePack selects every video file of a pack (sample clips left out) and
// answers the Payload: no file is picked, so nothing is unrestricted.
TEST_F(DownloadTest, WholePackSelectsEveryVideoAndPicksNone) {
  const std::string keep = R"("KeepInstantOnly":true)";
  const std::string whole = R"("WholePack":true)";
  const std::vector<Flow> whole_flows = {
      {"ready", whole, {ok(200, kPackD1), ok(200, kPackReady)}, {},
       {"info T1", "sel T1 files=1,2,3", "info T1"}, VORN_OK, kPayload, ""},
      {"ready is kept", whole + "," + keep, {ok(200, kPackD1), ok(200, kPackReady)}, {},
       {"info T1", "sel T1 files=1,2,3", "info T1"}, VORN_OK, kPayload, ""},
      {"not ready", whole + "," + kSeason12, {ok(200, kPackD1), ok(200, kBusy)}, {},
       {"info T1", "sel T1 files=1,2,3", "info T1"}, VORN_OK, kPayload, ""},
      {"not ready, removed", whole + "," + keep, {ok(200, kPackD1), ok(200, kBusy)}, {},
       {"info T1", "sel T1 files=1,2,3", "info T1", "del T1"}, VORN_OK, kPayload, ""},
      {"sample clips left out", whole, {ok(200, kSamplePackD1), ok(200, kBusy)}, {},
       {"info T1", "sel T1 files=6,7,8,9", "info T1"}, VORN_OK, kPayload, ""},
      {"no video sends no selection", whole, {ok(200, kPackNoVideo), ok(200, kBusy)}, {}, {"info T1", "info T1"},
       VORN_OK, kPayload, ""},
      {"failed selection", whole, {ok(200, kPackD1)}, {}, {"info T1", "sel T1 files=1,2,3"}, VORN_E_FAILED, "",
       "selectFiles: bad (error_code 2, HTTP 400) — Bad parameter value", ok(400, R"({"error":"bad","error_code":2})")},
      {"failed second description", whole, {ok(200, kPackD1), ok(503, "<html>")}, {},
       {"info T1", "sel T1 files=1,2,3", "info T1"}, VORN_E_TRANSPORT, "", "torrents/info answered HTTP 503"},
      {"failed removal", whole + "," + keep, {ok(200, kPackD1), ok(200, kBusy)}, {},
       {"info T1", "sel T1 files=1,2,3", "info T1", "del T1"}, VORN_E_NOT_FOUND, "",
       "torrents/delete answered HTTP 404", ok(204, ""), ok(404, "<html>")},
  };
  for (const Flow &f : whole_flows) check_flow(f, {M}, kPayload);
}

}  // namespace
