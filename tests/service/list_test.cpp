// Folder listings through the list slot: the transfers and downloads lists
// with their paging, and the files of one transfer.
#include <string>

#include "service_support.h"
#include "vorn_internal.h"

using namespace svc;

namespace {

// A list answer of n rows whose ids run from first.
std::string rows(int first, int n) {
  std::string s = "[";
  for (int i = 0; i < n; i++) {
    if (i) s += ",";
    int id = first + i;
    s += R"({"id":")" + std::to_string(id) + R"(","filename":"n)" + std::to_string(id) + R"(","bytes":1})";
  }
  return s + "]";
}

TEST_F(ServiceTest, TorrentsListShape) {
  io.on_get(kApi.page("/torrents", 1), 200,
            R"([{"id":"ABC","filename":"Show \"x\"","bytes":10,"status":"downloaded"},)"
            R"({"id":77,"name":"Other"},{"filename":"no id"},7])");
  Outcome o = list("torrents");
  ASSERT_EQ(o.code, VORN_OK) << o.error;
  EXPECT_EQ(o.dst,
            R"([{"name":"Show \"x\"","path":"tABC","folder":true,"size":10,"id":"tABC","locator":"tABC",)"
            R"("status":"downloaded"},)"
            R"({"name":"Other","path":"t77","folder":true,"size":-1,"id":"t77","locator":"t77"}])");
  EXPECT_EQ(urls(), std::vector<std::string>{"GET " + kApi.page("/torrents", 1)});
}

// A transfer's status and progress follow its locator, each only when the
// row has it; the progress is a whole percentage, rounded down and kept
// within 0..100.
TEST_F(ServiceTest, TorrentsListShowsStatusAndProgress) {
  const struct {
    const char *members;  // the row's status and progress members
    const char *shown;    // what follows the locator
  } cases[] = {
      {R"("status":"downloading","progress":42)", R"(,"status":"downloading","progress":42)"},
      {R"("status":"downloading","progress":99.99)", R"(,"status":"downloading","progress":99)"},
      {R"("progress":100.0,"status":"downloaded")", R"(,"status":"downloaded","progress":100)"},
      {R"("status":"magnet_conversion","progress":0)", R"(,"status":"magnet_conversion","progress":0)"},
      {R"("status":"queued","progress":-3)", R"(,"status":"queued","progress":0)"},
      {R"("status":"queued","progress":-0.5)", R"(,"status":"queued","progress":0)"},
      {R"("status":"uploading","progress":250)", R"(,"status":"uploading","progress":100)"},
      {R"("status":"uploading","progress":1e300)", R"(,"status":"uploading","progress":100)"},
      {R"("status":"uploading","progress":18446744073709551615)", R"(,"status":"uploading","progress":100)"},
      {R"("status":"a\"b\u0001","progress":"50")", R"(,"status":"a\"b\u0001")"},
      {R"("status":5,"progress":7)", R"(,"progress":7)"},
      {R"("status":null,"progress":true)", ""},
      {"", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.members);
    vorn_test::TestIo fresh;
    std::string row = R"({"id":"A1","filename":"n","bytes":1)";
    if (c.members[0]) row += std::string(",") + c.members;
    fresh.on_get(kApi.page("/torrents", 1), 200, "[" + row + "}]");
    Outcome o = list("torrents", &fresh);
    ASSERT_EQ(o.code, VORN_OK) << o.error;
    EXPECT_EQ(o.dst, std::string(R"([{"name":"n","path":"tA1","folder":true,"size":1,"id":"tA1","locator":"tA1")") +
                         c.shown + "}]");
  }
}

// The transfer id goes into "t<id>" escaped like a JSON string's content, so
// an id with quotes, backslashes or control bytes still gives valid JSON.
TEST_F(ServiceTest, TorrentsListEscapesTheTransferId) {
  io.on_get(kApi.page("/torrents", 1), 200, R"([{"id":"a\"b\\c\u0001d\n","filename":"n"}])");
  Outcome o = list("/torrents");
  ASSERT_EQ(o.code, VORN_OK) << o.error;
  const std::string id = R"(ta\"b\\c\u0001d\n)";
  EXPECT_EQ(o.dst, R"([{"name":"n","path":")" + id + R"(","folder":true,"size":-1,"id":")" + id +
                       R"(","locator":")" + id + R"("}])");
  Json j(o.dst);
  ASSERT_TRUE(yyjson_is_arr(j.root()));
  yyjson_val *entry = yyjson_arr_get(j.root(), 0);
  for (const char *key : {"path", "id", "locator"})
    EXPECT_EQ(std::string(yyjson_get_str(yyjson_obj_get(entry, key))), std::string("ta\"b\\c\x01" "d\n")) << key;
}

TEST_F(ServiceTest, DownloadsListShape) {
  io.on_get(kApi.page("/downloads", 1), 200,
            R"([{"id":"D1","filename":"a \"b\".mkv","filesize":5,"download":"https://h.example/d/1"},)"
            R"({"id":"D2","filename":"c.mkv"},{"id":1.5,"filename":"dropped"},)"
            R"({"id":3,"name":"e.mkv","bytes":"7","filesize":8,"download":5,"downloadUrl":"https://h.example/d/3"}])");
  Outcome o = list("downloads");
  ASSERT_EQ(o.code, VORN_OK) << o.error;
  EXPECT_EQ(o.dst,
            R"([{"name":"a \"b\".mkv","path":"a \"b\".mkv","folder":false,"size":5,)"
            R"("locator":"https://h.example/d/1","id":"a \"b\".mkv"},)"
            R"({"name":"c.mkv","path":"c.mkv","folder":false,"size":-1,"locator":"","id":"c.mkv"},)"
            R"({"name":"e.mkv","path":"e.mkv","folder":false,"size":8,"locator":"https://h.example/d/3","id":"e.mkv"}])");
  EXPECT_EQ(list("/downloads").code, VORN_OK);
  EXPECT_EQ(io.count(), 2u);
}

struct PagingCase {
  const char *folder;
  std::vector<int> page_sizes;  // rows the service returns per page
  size_t requests;
  int entries;
  int nameless_on_last = 0;  // rows without a name added to the last page (dropped by the decoder)
};

TEST_F(ServiceTest, ListsPageWhileEveryPageCameBackFull) {
  const PagingCase cases[] = {
      {"torrents", {4999}, 1, 4999},
      {"torrents", {5000, 0}, 2, 5000},
      {"downloads", {5000, 3}, 2, 5003},
      {"torrents", {5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000}, 8, 20000},
      // Only usable rows count towards a full page, also past the listed 20000.
      {"torrents", {5000, 5000, 5000, 5000, 4999, 5000}, 5, 20000, 1},
  };
  for (const PagingCase &c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " pages " + std::to_string(c.page_sizes.size()));
    vorn_test::TestIo fresh;
    const std::string path = std::string("/") + c.folder;
    int first = 0;
    for (size_t p = 0; p < c.page_sizes.size(); p++) {
      std::string page = rows(first, c.page_sizes[p]);
      if (c.nameless_on_last && p + 1 == c.requests)
        for (int i = 0; i < c.nameless_on_last; i++) page.insert(page.size() - 1, R"(,{"id":"x"})");
      // Pages past the last one a listing may ask for are there to be left alone.
      fresh.on("GET", kApi.page(path, (int)p + 1), vorn_test::ok(200, page),
               p < c.requests ? vorn_test::Use::required : vorn_test::Use::optional);
      first += c.page_sizes[p];
    }
    Outcome o = list(c.folder, &fresh);
    ASSERT_EQ(o.code, VORN_OK) << o.error;
    auto reqs = fresh.requests();
    ASSERT_EQ(reqs.size(), c.requests);
    for (size_t p = 0; p < reqs.size(); p++) EXPECT_EQ(reqs[p].url, kApi.page(path, (int)p + 1));
    Json j(area.data());
    ASSERT_TRUE(yyjson_is_arr(j.root()));
    EXPECT_EQ((int)yyjson_arr_size(j.root()), c.entries);
    yyjson_val *last = yyjson_arr_get(j.root(), yyjson_arr_size(j.root()) - 1);
    EXPECT_EQ(std::string(yyjson_get_str(yyjson_obj_get(last, "name"))), "n" + std::to_string(c.entries - 1));
    EXPECT_EQ(fresh.outstanding(), 0u);
  }
}

TEST_F(ServiceTest, ListFailuresReleaseTheGatheredRows) {
  io.on_get(kApi.page("/torrents", 1), 200, rows(0, 5000));
  io.on_get(kApi.page("/torrents", 2), 503, "<html>");
  Outcome o = list("torrents");
  EXPECT_EQ(o.code, VORN_E_TRANSPORT);
  EXPECT_EQ(o.error, "torrents answered HTTP 503");
  EXPECT_EQ(o.dst, envelope("torrents answered HTTP 503"));
  EXPECT_EQ(o.result, "");  // nothing of the first page is published

  io.on_get(kApi.page("/downloads", 1), 200, R"({"error":"x","error_code":0})");
  o = list("downloads");
  EXPECT_EQ(o.code, VORN_E_FAILED);
  EXPECT_EQ(o.error, "the list is not a JSON array");

  vorn_test::TestIo refusing;
  refusing.on_get(kApi.page("/downloads", 1), 401, service_error("bad_token"));
  o = list("downloads", &refusing);
  EXPECT_EQ(o.code, VORN_E_AUTH);
  EXPECT_EQ(o.error, "downloads: bad_token (error_code 8, HTTP 401) — Bad token");
}

TEST_F(ServiceTest, TransferFolderListsEveryFile) {
  io.on_get(kApi.info("42"), 200,
            R"({"id":"42","status":"downloaded","files":[{"id":1,"path":"/S01/a \"1\".mkv","bytes":100,"selected":1},)"
            R"({"id":2,"path":"/b.nfo","selected":0},{"id":-1,"path":"/bad"}]})");
  for (const char *folder : {"t42", "T42"}) {
    Outcome o = list(folder);
    ASSERT_EQ(o.code, VORN_OK) << o.error;
    EXPECT_EQ(o.dst,
              R"([{"name":"/S01/a \"1\".mkv","path":"/S01/a \"1\".mkv","folder":false,"size":100,"fileid":1,)"
              R"("id":"/S01/a \"1\".mkv"},)"
              R"({"name":"/b.nfo","path":"/b.nfo","folder":false,"size":-1,"fileid":2,"id":"/b.nfo"}])");
  }
  EXPECT_EQ(urls(), (std::vector<std::string>{"GET " + kApi.info("42"), "GET " + kApi.info("42")}));

  io.on_get(kApi.info("7"), 200, R"({"status":"magnet_error","files":[]})");
  EXPECT_EQ(list("t7").dst, "[]");
}

// When a transfer has as many links as selected files, the links belong to
// the selected files in order, and each selected file's entry carries its
// link as its locator; otherwise no entry has one.
TEST_F(ServiceTest, TransferFolderGivesSelectedFilesTheirLinks) {
  const std::string files =
      R"("files":[{"id":1,"path":"/S/Show.S00E01.mkv","bytes":5,"selected":1},)"
      R"({"id":2,"path":"/S/Show.nfo","bytes":1,"selected":0},{"id":3,"path":"/S/Show.S01E01.mkv","bytes":9,"selected":1},)"
      R"({"id":-1,"path":"/S/bad.mkv","selected":1}])";
  const std::string entries[] = {
      R"({"name":"/S/Show.S00E01.mkv","path":"/S/Show.S00E01.mkv","folder":false,"size":5,"fileid":1,"id":"/S/Show.S00E01.mkv")",
      R"({"name":"/S/Show.nfo","path":"/S/Show.nfo","folder":false,"size":1,"fileid":2,"id":"/S/Show.nfo"})",
      R"({"name":"/S/Show.S01E01.mkv","path":"/S/Show.S01E01.mkv","folder":false,"size":9,"fileid":3,"id":"/S/Show.S01E01.mkv")",
  };
  auto listing = [&](const char *first, const char *third) {
    return "[" + entries[0] + first + "}," + entries[1] + "," + entries[2] + third + "}]";
  };
  const struct {
    std::string links;
    std::string listed;
  } cases[] = {
      {R"(["https://h/d/1","https://h/d/\"3\""])",
       listing(R"(,"locator":"https://h/d/1")", R"(,"locator":"https://h/d/\"3\"")")},
      {R"(["https://h/d/1",7,null,"https://h/d/3"])",
       listing(R"(,"locator":"https://h/d/1")", R"(,"locator":"https://h/d/3")")},
      {R"(["https://h/d/all.rar"])", listing("", "")},
      {R"(["https://h/d/1","https://h/d/2","https://h/d/3"])", listing("", "")},
      {R"([])", listing("", "")},
      {R"("https://h/d/1")", listing("", "")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.links);
    vorn_test::TestIo fresh;
    fresh.on_get(kApi.info("42"), 200, R"({"status":"downloaded",)" + files + R"(,"links":)" + c.links + "}");
    Outcome o = list("t42", &fresh);
    ASSERT_EQ(o.code, VORN_OK) << o.error;
    EXPECT_EQ(o.dst, c.listed);
  }
}

TEST_F(ServiceTest, TransferIdAndTokenAreEncodedInTheUrl) {
  // Written out by hand rather than through kApi.info: the id stays one path
  // segment, the token one query value.
  const struct {
    const char *folder;
    const char *path;
  } cases[] = {
      {"tABCD1234", "/torrents/info/ABCD1234"},
      {"tN 0001+x", "/torrents/info/N%200001%2Bx"},
      {"t../../user", "/torrents/info/..%2F..%2Fuser"},
      {"tx?auth_token=other#frag", "/torrents/info/x%3Fauth_token%3Dother%23frag"},
      {"ta-b.c_d~e", "/torrents/info/a-b.c_d~e"},
      // A segment that is only dots would be merged away by URL normalisation.
      {"t..", "/torrents/info/%2E%2E"},
      {"t.", "/torrents/info/%2E"},
      {"t...", "/torrents/info/..."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.folder);
    vorn_test::TestIo fresh;
    fresh.set_default(vorn_test::ok(404, ""));  // only the request's URL matters
    list(c.folder, &fresh);
    auto reqs = fresh.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].url, kApi.base() + c.path + "?auth_token=ab%2Bcd%2Fef");
  }
}

TEST_F(ServiceTest, TransferFolderFailures) {
  Outcome o = list("t");
  EXPECT_EQ(o.code, VORN_E_NOT_FOUND);
  EXPECT_EQ(o.error, "no such folder");
  EXPECT_EQ(io.count(), 0u);

  io.on_get(kApi.info("9"), 404, "");  // no document
  o = list("t9");
  EXPECT_EQ(o.code, VORN_E_NOT_FOUND);
  EXPECT_EQ(o.error, "torrents/info answered HTTP 404");

  io.on_get(kApi.info("8"), 200, "[1]");
  o = list("t8");
  EXPECT_EQ(o.code, VORN_E_FAILED);
  EXPECT_EQ(o.error, "torrents/info is not a JSON object");
}

// The files are listed straight from the answer, yet the answer is judged as
// a transfer record is: refused when nothing in it is recognisable, when its
// files are too many, and listed whatever its links hold.
TEST_F(ServiceTest, TransferFolderJudgesTheAnswerAsARecord) {
  std::string many = "[";
  for (int i = 0; i < 65536; i++) many += i ? ",0" : "0";
  const std::string long_path = "/" + std::string(400, 'p') + "\\t.mkv";  // past one entry's area
  const std::string long_shown = "\"/" + std::string(400, 'p') + "\\t.mkv\"";
  struct Case {
    std::string answer;
    int32_t code;
    std::string text;  // the listing, or the error
  } cases[] = {
      {R"({"id":"5","links":[7],"files":[1,{"id":-1,"path":"/a"},{"id":2}]})", VORN_E_FAILED,
       "torrents/info carries no recognisable fields"},
      {R"({"id":"5","links":["https://h/d/1"],"files":{"id":1,"path":"/a"}})", VORN_OK, "[]"},
      {R"({"status":""})", VORN_OK, "[]"},
      {R"({"files":[{"id":"3x","path":"/a","bytes":"9"}]})", VORN_OK,
       R"([{"name":"/a","path":"/a","folder":false,"size":-1,"fileid":3,"id":"/a"}])"},
      {R"({"status":"downloaded","files":)" + many + "]}", VORN_OK, "[]"},
      {R"({"status":"downloaded","files":)" + many + ",0]}", VORN_E_FAILED, "torrent has more than 65536 files"},
      {R"({"filename":"x","files":[{"id":1,"path":")" + long_path + R"(","bytes":-5},{"id":2,"path":"/b"}]})",
       VORN_OK,
       "[{\"name\":" + long_shown + ",\"path\":" + long_shown + ",\"folder\":false,\"size\":-5,\"fileid\":1,\"id\":" +
           long_shown + R"(},{"name":"/b","path":"/b","folder":false,"size":-1,"fileid":2,"id":"/b"}])"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer.substr(0, 80));
    vorn_test::TestIo via;
    via.on_get(kApi.info("5"), 200, c.answer);
    Outcome o = list("t5", &via);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(c.code == VORN_OK ? o.dst : o.error, c.text);
  }
}

// The numeric transfer listing, which no operation calls, names the
// transfer by its decimal id.
TEST(TransferListing, NumericIdNamesTheTransferInDecimal) {
  vorn_test::TestIo io;
  io.on_get(vorn_test::Api("tok-abcd").info("-42"), 200,
            "{\"status\":\"downloaded\",\"files\":[{\"id\":3,\"path\":\"/a.mkv\",\"bytes\":9}]}");
  vorn_io table = io.table();
  vorn_cfg cfg{};
  char err[VORN_ERR_SIZE] = "";
  ASSERT_EQ(vorn_cfg_parse("{\"APIKey\":\"tok-abcd\"}", 1, &cfg, err, sizeof err), VORN_OK);
  vorn_sess sess{};
  ASSERT_EQ(vorn_sess_open(&sess, &table, &cfg, err, sizeof err), VORN_OK);
  vorn_buf out{};
  EXPECT_EQ(vorn_do_list_torrent(&sess, -42, &out, err, sizeof err), VORN_OK) << err;
  EXPECT_STREQ(out.data,
               "[{\"name\":\"/a.mkv\",\"path\":\"/a.mkv\",\"folder\":false,\"size\":9,\"fileid\":3,\"id\":\"/a.mkv\"}]");
  vorn_buf_free(&out);
  vorn_sess_close(&sess);
  vorn_cfg_free(&cfg);
  EXPECT_EQ(io.outstanding(), 0u);
}

}  // namespace
