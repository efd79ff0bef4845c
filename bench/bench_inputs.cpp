// bench_inputs.cpp - the prepared service answers and the host transport
// shared by the benchmark programs.
#include "bench_inputs.h"

#include "urls.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>

namespace vorn_bench {

Inputs g_in;

// Formats into a 2048-byte stack area and copies the written characters out; a negative result
// from vsnprintf (an encoding error) gives an empty string.
std::string fmt(const char *format, ...) {
  char area[2048];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(area, sizeof area, format, ap);
  va_end(ap);
  return std::string(area, n > 0 ? static_cast<size_t>(n) : 0);
}

namespace {

// ---------------------------------------------------------------------------
// Prepared service answers


std::string hash40(int seed) {
  std::string h;
  // The same seed always yields the same 40 lowercase hex digits, so every run builds identical
  // answers; each step is a fixed multiply-add on x, and bits 13 to 16 pick the next digit.
  uint32_t x = 2166136261u ^ static_cast<uint32_t>(seed);
  for (int i = 0; i < 40; i++) {
    x = x * 16777619u + 12345u;
    h += "0123456789abcdef"[(x >> 13) & 15];
  }
  return h;
}

// One item of the transfer list, shaped like the service's (about 300 bytes).
std::string transfer_row(int i) {
  // Row i sets the id, season, episode, link and size. For example, i = 31 gives TRX0000000031,
  // S02E08 (31 % 30 + 1, 31 % 24 + 1) and bytes 1000000000 + 7919 × 31 = 1000245489.
  return fmt(
      "{\"id\":\"TRX%010d\",\"filename\":\"Some.Show.Name.S%02dE%02d.1080p.WEB-DL.DDP5.1.H.264-GROUP.mkv\","
      "\"hash\":\"%s\",\"bytes\":%lld,\"host\":\"real-debrid.com\",\"split\":2000,\"progress\":100,"
      "\"status\":\"downloaded\",\"added\":\"2024-03-01T12:34:56.000Z\","
      "\"links\":[\"https://real-debrid.com/d/LNK%010d\"],\"ended\":\"2024-03-01T12:40:00.000Z\"}",
      i, i % 30 + 1, i % 24 + 1, hash40(i).c_str(), 1000000000LL + 7919LL * i, i);
}

// Rows first to first + count − 1, with a comma before every row but the first; a count of 0 gives
// "[]".
std::string transfer_page(int first, int count) {
  std::string page = "[";
  for (int i = 0; i < count; i++) {
    if (i) page += ',';
    page += transfer_row(first + i);
  }
  return page + "]";
}

// Twenty episodes per season: i = 0 is S01E01 and i = 99 is S05E20, the last of the 100 pack
// files.
std::string pack_file_name(int i) { return fmt("Some.Show.Name.S%02dE%02d.1080p.WEB-DL.mkv", i / 20 + 1, i % 20 + 1); }
std::string pack_link(int i) { return fmt("https://real-debrid.com/d/PKL%010d", i); }

// A transfer description with `files` files and as many links.
std::string transfer_info(const char *id, int files, bool pack) {
  // The total size is 977 MB per file, computed in long long so that 5000 files (4.885e12 bytes)
  // do not overflow int.
  std::string doc = fmt(
      "{\"id\":\"%s\",\"filename\":\"Some.Show.Name.Complete.1080p\",\"original_filename\":"
      "\"Some.Show.Name.Complete.1080p\",\"hash\":\"%s\",\"bytes\":%lld,\"original_bytes\":%lld,"
      "\"host\":\"real-debrid.com\",\"split\":2000,\"progress\":100,\"status\":\"downloaded\","
      "\"added\":\"2024-03-01T12:34:56.000Z\",\"files\":[",
      id, hash40(7).c_str(), 977LL * files * 1000000, 977LL * files * 1000000);
  for (int i = 0; i < files; i++) {
    // A pack names its files as episodes at the root; otherwise each file is a numbered extra
    // under a sub-folder.
    std::string path = pack ? "/" + pack_file_name(i) : fmt("/Some.Show.Name/Extras/Part.%05d.Sample.1080p.mkv", i);
    doc += fmt("%s{\"id\":%d,\"path\":\"%s\",\"bytes\":%lld,\"selected\":1}", i ? "," : "", i + 1, path.c_str(),
               900000000LL + 3571LL * i);
  }
  doc += "],\"links\":[";
  // Links come in the same order as the files, so link i belongs to file i; the pack benchmark
  // relies on this pairing.
  for (int i = 0; i < files; i++) {
    doc += fmt("%s\"%s\"", i ? "," : "", (pack ? pack_link(i) : fmt("https://real-debrid.com/d/FLD%010d", i)).c_str());
  }
  return doc + "],\"ended\":\"2024-03-01T12:40:00.000Z\"}";
}

// The download URL repeats the answer's id and file name, so each answer differs for each i.
std::string unrestrict_answer(int i, const std::string &link, const std::string &name) {
  return fmt(
      "{\"id\":\"UNR%010d\",\"filename\":\"%s\",\"mimeType\":\"video/x-matroska\",\"filesize\":%lld,"
      "\"link\":\"%s\",\"host\":\"real-debrid.com\",\"chunks\":32,\"crc\":1,"
      "\"download\":\"https://abcd-7.download.real-debrid.com/d/UNR%010d/%s\",\"streamable\":1}",
      i, name.c_str(), 1500000000LL + i, link.c_str(), i, name.c_str());
}

// ---------------------------------------------------------------------------
// The host transport: exact-URL routes, read-only while benchmarks run.

struct Reply {
  int32_t status;
  std::string body;
};

struct Routes {
  // A deque never moves its existing elements on push_back, so the string_view keys of get and
  // post stay valid as routes are added; a vector could reallocate and leave them dangling.
  std::deque<std::string> keys;  // owns the texts the views point into
  std::unordered_map<std::string_view, Reply> get, post;

  void add(std::unordered_map<std::string_view, Reply> &table, const std::string &url, int32_t status,
           std::string body) {
    keys.push_back(url);
    // If the URL is already in the table, only the reply is replaced.
    table[std::string_view(keys.back())] = Reply{status, std::move(body)};
  }
};

Routes g_routes;
// Any URL without a route gets this 404 answer instead of a transport failure.
const Reply kMissing{404, "{\"error\":\"unknown_ressource\",\"error_code\":7}"};

// Each call returns a fresh malloc'ed copy that includes the terminator, because the library
// releases every body with free; the result is null when malloc fails.
char *hand_out(const std::string &text) {
  char *copy = static_cast<char *>(malloc(text.size() + 1));
  if (copy) memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

int answer(const std::unordered_map<std::string_view, Reply> &table, const char *url, char **body_out,
           int32_t *status_out) {
  auto it = table.find(std::string_view(url));
  const Reply &reply = it != table.end() ? it->second : kMissing;
  *body_out = hand_out(reply.body);
  *status_out = reply.status;
  // The status is set even when the copy fails; the −1 tells the library that no body came back.
  return *body_out ? 0 : -1;
}

int io_get(void *user, const char *url, char **body_out, int32_t *status_out, char **) {
  return answer(static_cast<Routes *>(user)->get, url, body_out, status_out);
}

// A form POST is keyed by its URL and body ("<url>&<body>"), as the library's
// scripted transport keys it, so form requests to one URL answer one by one.
int io_post(void *user, const char *url, const char *body, const char *content_type, char **body_out,
            int32_t *status_out, char **) {
  const auto &table = static_cast<Routes *>(user)->post;
  // Only a non-empty form body is keyed. The body is joined to the URL with '&' when the URL
  // already has a query and with '?' otherwise; for example, ".../unrestrict/link?auth=T" with
  // body "link=L" becomes ".../unrestrict/link?auth=T&link=L".
  if (body && body[0] && content_type && strcmp(content_type, "application/x-www-form-urlencoded") == 0) {
    std::string keyed = std::string(url) + (strchr(url, '?') ? "&" : "?") + body;
    if (table.count(std::string_view(keyed))) return answer(table, keyed.c_str(), body_out, status_out);
  }
  // A form request with no keyed route, and any other POST, falls back to the plain URL.
  return answer(table, url, body_out, status_out);
}

}  // namespace

// No free member: the library releases the copies with the C library's free.
const vorn_io g_io = {&g_routes, io_get, io_post, nullptr};

static std::string settings_for(const char *host) {
  // When host is null, the Host field is left out, so the library uses its default host.
  std::string s = fmt("{\"RuntimeType\":\"REALDEBRID\",\"ID\":\"realdebrid-main-account\",\"CustomName\":\"Real-Debrid Premium Account\","
                      "\"APIKey\":\"%s\"",
                      kToken);
  if (host) s += fmt(",\"Host\":\"%s\"", host);
  return s + "}";
}

// Must run before any benchmark, because the route tables are filled only here and are read
// without a lock afterwards.
void prepare() {
  g_in.settings = settings_for(nullptr);
  g_in.small_settings = settings_for("small.api.example.test");
  const vorn_test::Api api(kToken);
  const vorn_test::Api small_api(kToken, "small.api.example.test");

  // Eight full pages of the transfer list.
  for (int p = 1; p <= kPages; p++) {
    // Page p holds rows (p − 1) × 5000 onward; its route is keyed by the paged URL the library
    // requests, for pages 1 to 8.
    g_in.pages.push_back(transfer_page((p - 1) * kPageRows, kPageRows));
    // The summed size of all pages is the input size behind the listing throughput and the heap
    // ratio.
    g_in.page_bytes += g_in.pages.back().size();
    g_routes.add(g_routes.get, api.page("/torrents", p), 200,
                 g_in.pages.back());
  }
  // One short page on another host, for the threaded figure.
  g_in.small_page = transfer_page(0, kSmallPageRows);
  // The second host gives this page a URL of its own, so it does not clash with page 1 of the main
  // listing.
  g_routes.add(g_routes.get,
               small_api.page("/torrents", 1), 200,
               g_in.small_page);

  // One transfer with 5000 files.
  g_in.folder_info = transfer_info(kFolderId, kFolderFiles, false);
  g_routes.add(g_routes.get, api.info(kFolderId), 200,
               g_in.folder_info);

  // One stream call.
  const std::string stream_link = "https://real-debrid.com/d/STRM4M9PLA3VW";
  const std::string stream_name = "Some.Show.Name.S01E01.1080p.WEB-DL.mkv";
  g_in.stream_entry = fmt(
      "{\"name\":\"%s\",\"path\":\"%s\",\"folder\":false,\"size\":1500000000,\"locator\":\"%s\",\"id\":\"%s\"}",
      stream_name.c_str(), stream_name.c_str(), stream_link.c_str(), stream_name.c_str());
  g_in.stream_answer = unrestrict_answer(0, stream_link, stream_name);
  g_routes.add(g_routes.post,
               api.unrestrict(stream_link), 200,
               g_in.stream_answer);

  // A season pack of 100 episodes; the wanted one (S05E20) is the last link.
  const std::string magnet = "magnet:?xt=urn:btih:" + hash40(99) + "&dn=Some.Show.Name.Complete.1080p";
  // Season 5, episode 20 is pack_file_name(99), which makes the wanted file the last of the 100.
  g_in.pack_config = fmt("{\"Link\":\"%s\",\"FullSeason\":true,\"Season\":5,\"Episode\":20}", magnet.c_str());
  g_in.pack_added = fmt("{\"id\":\"%s\",\"uri\":\"%s/torrents/info/%s\"}", kPackId, api.base().c_str(), kPackId);
  g_routes.add(g_routes.post, api.add_magnet(magnet),
               201, g_in.pack_added);
  g_in.pack_info = transfer_info(kPackId, kPackLinks, true);
  g_routes.add(g_routes.get, api.info(kPackId), 200, g_in.pack_info);
  // The file selection is answered with 204 and an empty body.
  g_routes.add(g_routes.post, api.select(kPackId), 204, "");
  for (int i = 0; i < kPackLinks; i++) {
    // Answer ids start at 1 because id 0 is the stream answer.
    g_in.pack_answers.push_back(unrestrict_answer(i + 1, pack_link(i), pack_file_name(i)));
    g_routes.add(g_routes.post,
                 api.unrestrict(pack_link(i)), 200,
                 g_in.pack_answers.back());
  }

  // Not routed: this is the answer the root listing is expected to begin with.
  g_in.root_answer =
      "[{\"name\":\"downloads\",\"path\":\"downloads\",\"folder\":true,\"size\":-1},"
      "{\"name\":\"torrents\",\"path\":\"torrents\",\"folder\":true,\"size\":-1}]";
  // The pack benchmark's download call needs writes allowed.
  vorn_allow_writes(1);
}

size_t count_of(std::string_view text, std::string_view needle) {
  size_t n = 0;
  // Counts occurrences without overlap: "aaaa" with needle "aa" gives 2.
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) n++;
  return n;
}

int32_t list(const std::string &settings, const char *folder, std::vector<char> &dst) {
  // The answer is written into dst, whose size is passed as the capacity.
  return kelda_get()->list(&g_io, settings.c_str(), folder, dst.data(), static_cast<int32_t>(dst.size()));
}

}  // namespace vorn_bench
