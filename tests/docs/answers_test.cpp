// The answers libvorn(3) shows are the library's own. Every example the page
// marks with a comment line `.\" answer: <scene>` (the next .EX ... .EE
// block) is compared byte for byte with what the library gives in that scene,
// run over the scripted transport: the caller's area on success and for the
// error envelope, the published result for a fallback. The page may break an
// example between members: each line's leading blanks and its line break are
// dropped before the comparison, and roff's escapes are read back (a minus
// sign must be written \-, which a reader can copy).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "outcome.h"
#include "urls.h"
#include "vorn.h"

#ifndef VORN_MANUAL
#error "VORN_MANUAL names doc/libvorn.3.in"
#endif

namespace {

using vorn_test::Api;

// The same key goes into the settings, into every URL kApi builds, and into the scripted failure
// text of error-transport, so that scene's example shows whatever the library makes of a key
// inside a failure message.
const std::string kKey = "KEY-0123456789";
// Every library call below gets these settings as its first argument; the ID member is passed but
// nothing here checks it.
const std::string kSettings = R"({"APIKey":")" + kKey + R"(","ID":"source-7"})";
// The fake answers only an exact method and URL, so each route is built with kApi from the same
// key the settings carry, to match the URLs the library requests.
const Api kApi(kKey);

const std::string kMagnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Show.S01";
// The id ABC123 in this reply is the one the info and select routes of download() are keyed on.
const std::string kAdded = R"({"id":"ABC123","uri":"https://api.real-debrid.com/rest/1.0/torrents/info/ABC123"})";
const std::string kE01 = "https://hoster.example/d/E01";
const std::string kE02 = "https://hoster.example/d/E02";

// The service's description of transfer ABC123 with the given status and links.
std::string info(const std::string &status, const std::string &links) {
  // The top-level bytes, 1468006401, is 734003200 + 734003201, the two selected files, without the
  // unselected 512-byte notes.txt. The links text goes between the brackets as given, so callers
  // pass already quoted, comma-joined URLs, and an empty string gives an empty array.
  return R"({"id":"ABC123","filename":"Show.S01.1080p","hash":"0123456789abcdef0123456789abcdef01234567",)"
         R"("bytes":1468006401,"host":"hoster.example","split":2000,"progress":100,"status":")" +
         status +
         R"(","added":"2024-01-01T00:00:00.000Z","files":[{"id":1,"path":"/Show.S01E01.mkv","bytes":734003200,)"
         R"("selected":1},{"id":2,"path":"/Show.S01E02.mkv","bytes":734003201,"selected":1},)"
         R"({"id":3,"path":"/notes.txt","bytes":512,"selected":0}],"links":[)" +
         links + "]}";
}
// A finished transfer whose two links come in the order of the files: E01, then E02.
const std::string kReady = info("downloaded", "\"" + kE01 + "\",\"" + kE02 + "\"");

// The download URL is the CDN path followed by the file name, and size is written as a bare JSON
// number.
std::string unrestricted(const std::string &link, const std::string &name, long long size) {
  return R"({"id":"U1","filename":")" + name + R"(","mimeType":"video/x-matroska","filesize":)" +
         std::to_string(size) + R"(,"link":")" + link + R"(","host":"hoster.example","chunks":16,"crc":1,)" +
         R"("download":"https://cdn.example/dl/U1/)" + name + R"(","streamable":1})";
}

// What one scene shows a host: the text the page's example holds, and the code.
struct Shown {
  // The code the library returned, kept so a mismatch can report it and the code table at the end
  // can check it.
  int32_t code;
  std::string text;
};

// Outcome turns the raw area into strings, so the shared buffers can be reused by the next call.
// Only the fallback scene sets published, because its example is the published result, not the
// caller's area.
Shown shown(int32_t code, const char *dst, size_t len, bool published = false) {
  vorn_test::Outcome o = vorn_test::outcome(code, dst, len);
  return Shown{code, published ? o.result : o.dst};
}

// An empty folder lists the root.
Shown list(const std::string &folder) {
  char out[8192];
  int32_t code = vorn_list(kSettings.c_str(), folder.c_str(), out, sizeof out);
  return shown(code, out, sizeof out);
}

// A download of the season pack ABC123 (season 1, episode 2) whose second
// description has the given status and links; extra members go into the
// configuration.
Shown download(const std::string &status, const std::string &links, const std::string &extra,
               bool published = false) {
  // The add, info and select routes are scripted again on every call, so each download scene sees
  // its own status and links rather than those of the scene before.
  vorn_fake_set("POST", kApi.add_magnet(kMagnet).c_str(), 201, kAdded.c_str());
  vorn_fake_set("GET", kApi.info("ABC123").c_str(), 200, info(status, links).c_str());
  vorn_fake_set("POST", kApi.select("ABC123").c_str(), 204, "");
  // Only E02 is made unrestrictable, since the configuration asks for season 1, episode 2.
  vorn_fake_set("POST", kApi.unrestrict(kE02).c_str(), 200, unrestricted(kE02, "Show.S01E02.mkv", 734003201).c_str());
  // extra is appended after the Episode member, so it must begin with a comma: with
  // ,"WholePack":true the configuration ends in "Episode":2,"WholePack":true}.
  const std::string config = R"({"Link":")" + kMagnet + R"(","FullSeason":true,"Season":1,"Episode":2)" + extra + "}";
  char out[8192];
  int32_t code = vorn_download(kSettings.c_str(), config.c_str(), out, sizeof out);
  return shown(code, out, sizeof out, published);
}

// The scenes, by the names the page's markers give.
std::map<std::string, Shown> scenes() {
  std::map<std::string, Shown> s;
  // Scenes start from an empty table, run over the fake with writes allowed, and the three calls
  // before the return undo all of this.
  vorn_fake_reset();
  vorn_use_fake();
  vorn_allow_writes(1);

  vorn_fake_set("GET", kApi.user().c_str(), 200,
                R"({"id":4242,"username":"ann","email":"ann@example.org","points":100,"locale":"en","avatar":"",)"
                R"("type":"premium","premium":2592000,"expiration":"2030-01-01T00:00:00.000Z"})");
  char out[8192];
  // The validate scene is answered by the /user route scripted just above.
  s.emplace("validate", shown(vorn_validate(kSettings.c_str(), out, sizeof out), out, sizeof out));

  s.emplace("root", list(""));
  // Page 1 of /torrents holds one finished transfer with both links and one still downloading at
  // 42.5% with no links.
  vorn_fake_set("GET", kApi.page("/torrents", 1).c_str(), 200,
                (R"([{"id":"ABC123","filename":"Show.S01.1080p","hash":"0123456789abcdef0123456789abcdef01234567",)"
                 R"("bytes":1468006401,"host":"hoster.example","split":2000,"progress":100,"status":"downloaded",)"
                 R"("added":"2024-01-01T00:00:00.000Z","links":[")" +
                 kE01 + R"(",")" + kE02 +
                 R"("],"ended":"2024-01-01T01:00:00.000Z"},{"id":"DEF456","filename":"Movie.2019.1080p.mkv",)"
                 R"("bytes":2147483648,"progress":42.5,"status":"downloading","links":[]}])")
                    .c_str());
  s.emplace("torrents", list("torrents"));
  vorn_fake_set("GET", kApi.page("/downloads", 1).c_str(), 200,
                R"([{"id":"DL1","filename":"Show.S01E01.mkv","mimeType":"video/x-matroska","filesize":734003200,)"
                R"("link":"https://hoster.example/d/E01","host":"hoster.example","chunks":16,)"
                R"("download":"https://cdn.example/dl/U1/Show.S01E01.mkv","generated":"2024-01-01T00:00:00.000Z"}])");
  s.emplace("downloads", list("downloads"));
  // The folder tABC123 is answered from the info route of ABC123, here the finished description
  // kReady.
  vorn_fake_set("GET", kApi.info("ABC123").c_str(), 200, kReady.c_str());
  s.emplace("transfer", list("tABC123"));

  vorn_fake_set("POST", kApi.unrestrict(kE01).c_str(), 200, unrestricted(kE01, "Show.S01E01.mkv", 734003200).c_str());
  const std::string entry = R"({"name":"/Show.S01E01.mkv","path":"/Show.S01E01.mkv","folder":false,)"
                            R"("size":734003200,"fileid":1,"id":"/Show.S01E01.mkv","locator":")" +
                            kE01 + "\"}";
  // The entry's locator is kE01, so the stream URL comes from the unrestrict route of E01 scripted
  // just above.
  s.emplace("stream", shown(vorn_stream_url(kSettings.c_str(), entry.c_str(), out, sizeof out), out, sizeof out));

  const std::string links = "\"" + kE01 + "\",\"" + kE02 + "\"";
  s.emplace("instant", download("downloaded", links, ""));
  // Downloading with no links gives the fallback, which the code table expects to end in
  // VORN_E_NOT_FOUND.
  s.emplace("fallback", download("downloading", "", "", true));
  s.emplace("transfer-id", download("downloaded", links, R"(,"TransferId":"ABC123")"));
  s.emplace("whole-pack", download("downloaded", links, R"(,"WholePack":true)"));
  // The payload scene replaces the info route with a transfer still in magnet_conversion, with no
  // files and no links, and its configuration carries only the Link member.
  vorn_fake_set("GET", kApi.info("ABC123").c_str(), 200,
                R"({"id":"ABC123","filename":"","status":"magnet_conversion","progress":0,"files":[],"links":[]})");
  vorn_fake_set("POST", kApi.add_magnet(kMagnet).c_str(), 201, kAdded.c_str());
  const std::string single = R"({"Link":")" + kMagnet + R"("})";
  s.emplace("payload", shown(vorn_download(kSettings.c_str(), single.c_str(), out, sizeof out), out, sizeof out));

  // The settings text is cut off after "APIKey":, which the code table expects to give
  // VORN_E_INVALID.
  s.emplace("error-settings", shown(vorn_list("{\"APIKey\":", "torrents", out, sizeof out), out, sizeof out));
  // A 401 from the service is expected to surface as VORN_E_AUTH.
  vorn_fake_set("GET", kApi.page("/torrents", 1).c_str(), 401, R"({"error":"bad_token","error_code":8})");
  s.emplace("error-service", list("torrents"));
  // A scripted transport failure whose message contains the key.
  vorn_fake_fail("GET", kApi.page("/downloads", 1).c_str(), ("connection refused by " + kKey).c_str());
  s.emplace("error-transport", list("downloads"));

  vorn_allow_writes(0);
  vorn_fake_reset();
  // The same restoring step the fake's own tests take in TearDown.
  vorn_set_io(nullptr);
  return s;
}

// The page's text of an example: roff's escapes read back, each line's
// leading blanks and its line break dropped.
std::string example_text(const std::vector<std::string> &lines) {
  // The escapes are applied in this order. \(em becomes the UTF-8 bytes of an em dash, and \& is
  // removed.
  static const std::vector<std::pair<std::string, std::string>> escapes = {
      {"\\-", "-"}, {"\\e", "\\"}, {"\\(em", "\xE2\x80\x94"}, {"\\(aq", "'"}, {"\\&", ""}};
  std::string text;
  for (const std::string &line : lines) {
    // For an empty or all-blank line, find_first_not_of gives npos, which min caps at the size, so
    // the part is empty. Only spaces are stripped, not tabs.
    std::string part = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    // Every '-' of the raw line must follow a backslash; a bare one fails the test, but its text
    // is still built and compared.
    for (size_t at = part.find('-'); at != std::string::npos; at = part.find('-', at + 1))
      EXPECT_TRUE(at > 0 && part[at - 1] == '\\') << "a '-' the page would show as a hyphen: " << line;
    for (const auto &[from, to] : escapes)
      for (size_t at = part.find(from); at != std::string::npos; at = part.find(from, at + to.size()))
        part.replace(at, from.size(), to);
    // Parts are joined with nothing between them: the lines {, "a": 1 and } become {"a": 1},
    // keeping the blanks inside a line.
    text += part;
  }
  return text;
}

// The marked examples of the page, by scene.
std::map<std::string, std::string> examples() {
  std::ifstream in(VORN_MANUAL);
  EXPECT_TRUE(in) << VORN_MANUAL;
  std::map<std::string, std::string> found;
  // The marker is a roff comment line, so readers of the page never see it.
  const std::string marker = ".\\\" answer: ";
  std::string line, scene;
  std::vector<std::string> lines;
  bool inside = false;
  while (std::getline(in, line)) {
    // rfind with position 0 is a prefix test.
    if (line.rfind(marker, 0) == 0) {
      // A second marker before the first one's example reports a failure and takes the first one's
      // place.
      EXPECT_TRUE(scene.empty()) << "marker without an example before " << line;
      scene = line.substr(marker.size());
    } else if (!scene.empty() && line == ".EX") {
      inside = true;
      lines.clear();
    } else if (inside && line == ".EE") {
      // emplace refuses a second example of the same scene and keeps the first.
      EXPECT_TRUE(found.emplace(scene, example_text(lines)).second) << "two examples of " << scene;
      inside = false;
      scene.clear();
    } else if (inside) {
      lines.push_back(line);
    }
  }
  EXPECT_TRUE(scene.empty()) << "marker " << scene << " without an example";
  return found;
}

TEST(Manual, EveryAnswerShownIsTheLibrarys) {
  const std::map<std::string, Shown> run = scenes();
  const std::map<std::string, std::string> page = examples();
  // Both directions are checked: each scene needs an example, and each marked example needs a
  // scene.
  for (const auto &[scene, answer] : run) {
    auto example = page.find(scene);
    if (example == page.end()) {
      ADD_FAILURE() << "libvorn(3) shows no example of " << scene << "; the library answers " << answer.code
                    << ":\n" << answer.text;
      continue;
    }
    EXPECT_EQ(example->second, answer.text) << "the example of " << scene << " (the library's code " << answer.code
                                            << ")";
  }
  for (const auto &[scene, text] : page)
    EXPECT_TRUE(run.count(scene)) << "libvorn(3) marks an example of " << scene << ", which no scene runs";

  // The codes are checked apart from the page. run.at would throw if a scene named here were never
  // run.
  const std::map<std::string, int32_t> codes = {
      {"validate", VORN_OK},        {"root", VORN_OK},
      {"torrents", VORN_OK},        {"downloads", VORN_OK},
      {"transfer", VORN_OK},        {"stream", VORN_OK},
      {"instant", VORN_OK},         {"fallback", VORN_E_NOT_FOUND},
      {"transfer-id", VORN_OK},     {"whole-pack", VORN_OK},
      {"payload", VORN_OK},         {"error-settings", VORN_E_INVALID},
      {"error-service", VORN_E_AUTH}, {"error-transport", VORN_E_TRANSPORT}};
  for (const auto &[scene, code] : codes) EXPECT_EQ(run.at(scene).code, code) << scene;
}

}  // namespace
