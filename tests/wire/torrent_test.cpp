// Transfer info decoding: fields, file and link rules, limits, failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vorn_internal.h"

namespace {

// Decodes body; the record is released by the destructor.
struct Decoded {
  vorn_torrent t = {};
  int32_t rc = 0;
  char err[VORN_ERR_SIZE] = "";
  explicit Decoded(const std::string &body) { rc = vorn_parse_torrent(body.data(), body.size(), &t, err, sizeof err); }
  ~Decoded() { vorn_torrent_free(&t); }
};

// After a failure or a release, every pointer in the record must be null and every counter zero.
// This checks all of them.
void expect_zeroed(const vorn_torrent &t) {
  EXPECT_EQ(t.status, nullptr);
  EXPECT_EQ(t.filename, nullptr);
  EXPECT_EQ(t.id, 0);
  EXPECT_EQ(t.files.items, nullptr);
  EXPECT_EQ(t.files.count, 0u);
  EXPECT_EQ(t.files.cap, 0u);
  EXPECT_EQ(t.links, nullptr);
  EXPECT_EQ(t.nlinks, 0u);
  EXPECT_EQ(t.raw, nullptr);
}

// Builds a files array of n elements with ids 0 to n-1 and path "/f". It adds no status, so the
// files alone must make the answer recognisable.
std::string files_json(size_t n) {
  std::string s = R"({"files":[)";
  for (size_t i = 0; i < n; i++) s += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"path":"/f"})";
  return s + "]}";
}

// The non-object file 7 and the non-string link 5 are skipped. raw must be a compact rewrite of
// the body: white space is removed, member order is kept, and 100.0 stays as written.
TEST(Torrent, DecodesFullAnswer) {
  const std::string body = R"({ "id": "ABC123", "filename": "Show.S01", "hash": "ff", "status": "downloaded",
    "files": [ {"id": 1, "path": "/Show.S01E01.mkv", "bytes": 1000, "selected": true},
               {"id": "2", "path": "/Show.S01E02.mkv", "bytes": 2000, "selected": false},
               7 ],
    "links": ["https://l/1", 5, "https://l/2"], "progress": 100.0 })";
  Decoded d(body);
  ASSERT_EQ(d.rc, VORN_OK) << d.err;
  EXPECT_STREQ(d.err, "");
  EXPECT_STREQ(d.t.status, "downloaded");
  EXPECT_STREQ(d.t.filename, "Show.S01");
  EXPECT_EQ(d.t.id, 0);  // "ABC123" has no leading digits
  ASSERT_EQ(d.t.files.count, 2u);
  // Two files still get the first allocation of 16 slots.
  EXPECT_EQ(d.t.files.cap, 16u);
  EXPECT_EQ(d.t.files.items[0].id, 1);
  EXPECT_STREQ(d.t.files.items[0].path, "/Show.S01E01.mkv");
  EXPECT_EQ(d.t.files.items[0].bytes, 1000);
  EXPECT_EQ(d.t.files.items[0].selected, 1);
  EXPECT_EQ(d.t.files.items[1].id, 2);
  EXPECT_EQ(d.t.files.items[1].bytes, 2000);
  EXPECT_EQ(d.t.files.items[1].selected, 0);
  ASSERT_EQ(d.t.nlinks, 2u);
  EXPECT_STREQ(d.t.links[0], "https://l/1");
  EXPECT_STREQ(d.t.links[1], "https://l/2");
  EXPECT_STREQ(d.t.raw,
               R"({"id":"ABC123","filename":"Show.S01","hash":"ff","status":"downloaded","files":[{"id":1,)"
               R"("path":"/Show.S01E01.mkv","bytes":1000,"selected":true},{"id":"2","path":"/Show.S01E02.mkv",)"
               R"("bytes":2000,"selected":false},7],"links":["https://l/1",5,"https://l/2"],"progress":100.0})");
}

// A string id is read by its leading digits, after optional white space and a sign, and is clamped
// to the int64 bounds. "abc" gives 0. An integer id is kept, while a fraction, a bool or a missing
// id gives -1. The first of two id members decides.
TEST(Torrent, IdForms) {
  struct {
    const char *id_member;
    int64_t id;
  } cases[] = {
      {R"("id":"123abc",)", 123}, {R"("id":"abc",)", 0},     {R"("id":42,)", 42},
      {R"("id":4.5,)", -1},       {"", -1},                   {R"("id":" -7",)", -7},
      {R"("id":true,)", -1},      {R"("id":"99999999999999999999",)", INT64_MAX},
      {R"("id":"-99999999999999999999",)", INT64_MIN},        {R"("id":7,"id":"8",)", 7},
  };
  for (const auto &c : cases) {
    // status "queued" keeps every record recognisable, whatever its id.
    Decoded d(std::string("{") + c.id_member + R"("status":"queued"})");
    ASSERT_EQ(d.rc, VORN_OK) << c.id_member;
    EXPECT_EQ(d.t.id, c.id) << c.id_member;
  }
}

// An id alone, wrongly typed members, and files or links with no usable element all count as "no
// recognisable fields". Every failure, including the oversize one, must leave the record zeroed.
TEST(Torrent, FailuresLeaveRecordZeroed) {
  struct Case {
    std::string body;
    const char *err;
  };
  std::vector<Case> cases = {
      {"", "torrents/info returned an empty body"},
      {"not json", "torrents/info is not a JSON object"},
      {"   ", "torrents/info is not a JSON object"},
      {R"(["status"])", "torrents/info is not a JSON object"},
      {R"({"id":"5"})", "torrents/info carries no recognisable fields"},
      {R"({"id":5,"status":1,"filename":null,"files":{"id":1,"path":"p"},"links":"x"})",
       "torrents/info carries no recognisable fields"},
      {R"({"files":[{"id":-1,"path":"p"},{"path":"p"},{"id":1}],"links":[1,2]})",
       "torrents/info carries no recognisable fields"},
  };
  // 65537 numbers are refused as a whole, after status and filename were taken.
  std::string big = R"({"status":"ok","filename":"f","files":[1)";
  for (int i = 1; i <= 65536; i++) big += ",1";
  cases.push_back({big + "]}", "torrent has more than 65536 files"});
  for (const auto &c : cases) {
    Decoded d(c.body);
    EXPECT_EQ(d.rc, VORN_E_FAILED) << c.body.substr(0, 60);
    EXPECT_STREQ(d.err, c.err) << c.body.substr(0, 60);
    expect_zeroed(d.t);
  }
  vorn_torrent t = {};
  char err[64] = "";
  // A null body with length 5 is reported as an empty body.
  EXPECT_EQ(vorn_parse_torrent(nullptr, 5, &t, err, sizeof err), VORN_E_FAILED);
  EXPECT_STREQ(err, "torrents/info returned an empty body");
  expect_zeroed(t);
}

// A file is kept when its id is a non-negative integer, or a string with leading digits ("12x"
// gives 12), and its path is a string. bytes is kept only as an integer, else -1. selected is 1
// only for true. For both id and path the first duplicate decides, so a numeric first path drops
// the file.
TEST(Torrent, FileElementRules) {
  struct {
    const char *elem;
    bool kept;
    int64_t id;
    const char *path;
    int64_t bytes;
    int32_t selected;
  } cases[] = {
      {R"({"id":"3","path":"/a.mkv","bytes":5,"selected":true})", true, 3, "/a.mkv", 5, 1},
      {R"({"id":0,"path":""})", true, 0, "", -1, 0},
      {R"({"id":1,"path":"p","bytes":"5","selected":1})", true, 1, "p", -1, 0},
      {R"({"id":1,"path":"p","bytes":2.0,"selected":"true"})", true, 1, "p", -1, 0},
      {R"({"id":"12x","path":"p","bytes":-4})", true, 12, "p", -4, 0},
      {R"({"path":"p","id":2,"path":3})", true, 2, "p", -1, 0},
      {R"({"id":-1,"path":"p"})", false, 0, nullptr, 0, 0},
      {R"({"id":"-2","path":"p"})", false, 0, nullptr, 0, 0},
      {R"({"id":1})", false, 0, nullptr, 0, 0},
      {R"({"id":1,"path":9})", false, 0, nullptr, 0, 0},
      {R"({"id":1.0,"path":"p"})", false, 0, nullptr, 0, 0},
      {R"({"path":"p"})", false, 0, nullptr, 0, 0},
      {R"({"path":"p","id":3,"path":"q"})", true, 3, "p", -1, 0},
      {R"({"path":1,"id":3,"path":"q"})", false, 0, nullptr, 0, 0},
      {R"({"x":1,"name":"n","id":4,"path":"p","bytes":7,"id":5})", true, 4, "p", 7, 0},
      {R"("p")", false, 0, nullptr, 0, 0},
  };
  for (const auto &c : cases) {
    // status "s" keeps the answer recognised even when its only file is dropped.
    Decoded d(std::string(R"({"status":"s","files":[)") + c.elem + "]}");
    ASSERT_EQ(d.rc, VORN_OK) << c.elem;
    ASSERT_EQ(d.t.files.count, c.kept ? 1u : 0u) << c.elem;
    if (!c.kept) continue;
    const vorn_file &f = d.t.files.items[0];
    EXPECT_EQ(f.id, c.id) << c.elem;
    EXPECT_STREQ(f.path, c.path) << c.elem;
    EXPECT_EQ(f.bytes, c.bytes) << c.elem;
    EXPECT_EQ(f.selected, c.selected) << c.elem;
  }
}

// 65536 files fit exactly, in a capacity that doubled from 16. One more file fails, as
// FailuresLeaveRecordZeroed shows.
TEST(Torrent, FileArrayGrowth) {
  const struct {
    size_t files;
    uint64_t cap;
  } cases[] = {{1, 16}, {16, 16}, {17, 32}, {33, 64}, {65536, 65536}};
  for (const auto &c : cases) {
    Decoded d(files_json(c.files));
    ASSERT_EQ(d.rc, VORN_OK) << c.files << ": " << d.err;
    EXPECT_EQ(d.t.files.count, c.files);
    EXPECT_EQ(d.t.files.cap, c.cap) << c.files;
    EXPECT_EQ(d.t.files.items[c.files - 1].id, static_cast<int64_t>(c.files - 1));
  }
}

TEST(Torrent, LinksKeepTheFirst4096) {
  std::string body = R"({"links":[)";
  // Builds 10000 elements: 5000 strings, each followed by a 0. The numbers are skipped and not
  // counted, so links[4095] is "l4095". Strings past the 4096th are dropped without failing.
  for (int i = 0; i < 5000; i++) body += (i ? ",\"l" : "\"l") + std::to_string(i) + "\",0";
  Decoded d(body + "]}");
  ASSERT_EQ(d.rc, VORN_OK) << d.err;
  ASSERT_EQ(d.t.nlinks, 4096u);
  EXPECT_STREQ(d.t.links[0], "l0");
  EXPECT_STREQ(d.t.links[4095], "l4095");
}

// Large answers are read in a different mode from small ones; both accept
// only white space after the document.
TEST(Torrent, OnlyWhiteSpaceFollowsTheDocument) {
  // 1 and 20000 links give a small and a large body. Both must accept space, CR, LF and tab after
  // the document.
  for (size_t links : {1, 20000}) {
    std::string body = R"({"status":"s","links":[)";
    for (size_t i = 0; i < links; i++) body += (i ? ",\"l" : "\"l") + std::to_string(i) + "\"";
    body += "]}";
    SCOPED_TRACE(body.size());
    Decoded spaced(body + " \r\n\t");
    ASSERT_EQ(spaced.rc, VORN_OK) << spaced.err;
    EXPECT_EQ(spaced.t.nlinks, links < 4096 ? links : 4096u);
    // A stray word, a second document, and a form feed (not JSON white space) are all refused.
    for (const char *tail : {" x", "{}", "\f"}) {
      Decoded d(body + tail);
      EXPECT_EQ(d.rc, VORN_E_FAILED) << tail;
      EXPECT_STREQ(d.err, "torrents/info is not a JSON object") << tail;
    }
  }
}

// status "" wins as the first member. A numeric first filename leaves filename null despite a
// later string. files as an object yields no files, and the NUL in the link cuts it to "a".
TEST(Torrent, MemberRulesAndReuse) {
  const std::string body = R"({"status":"","status":"second","filename":7,"filename":"late",)"
                           R"("files":{"id":1,"path":"p"},"links":["a\u0000b"]})";
  vorn_torrent t = {};
  char err[VORN_ERR_SIZE] = "";
  // The text need not end after the document: only the given length is read.
  std::string padded = body + "trailing";
  // Only body.size() bytes are passed, so "trailing" lies outside the text that is read.
  ASSERT_EQ(vorn_parse_torrent(padded.data(), body.size(), &t, err, sizeof err), VORN_OK) << err;
  EXPECT_STREQ(t.status, "");  // the first member decides, empty counts
  EXPECT_EQ(t.filename, nullptr);
  EXPECT_EQ(t.files.count, 0u);
  ASSERT_EQ(t.nlinks, 1u);
  EXPECT_STREQ(t.links[0], "a");
  vorn_torrent_free(&t);
  expect_zeroed(t);
  vorn_torrent_free(&t);  // a second release does nothing
  // The same record, after its release, can be filled again.
  ASSERT_EQ(vorn_parse_torrent(body.data(), body.size(), &t, err, sizeof err), VORN_OK);
  vorn_torrent_free(&t);

  // A zeroed array is released first, which must do nothing. Then a hand-built array with count 1
  // below cap 2 is released and must come back zeroed.
  vorn_files files = {};
  vorn_files_free(&files);
  files.items = static_cast<vorn_file *>(malloc(2 * sizeof(vorn_file)));
  files.cap = 2;
  files.count = 1;
  files.items[0] = vorn_file{1, vorn_strdup("x"), 1, 0};
  vorn_files_free(&files);
  EXPECT_EQ(files.items, nullptr);
  EXPECT_EQ(files.count, 0u);
  EXPECT_EQ(files.cap, 0u);
  vorn_files_free(nullptr);
  vorn_torrent_free(nullptr);
}

}  // namespace
