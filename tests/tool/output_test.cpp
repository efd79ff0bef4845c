// output_test.cpp - how answers look on a terminal and in a pipe: tables laid
// out by display width, objects as lines, every server text escaped.
#include "terminal/output.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vorn_cli::human_size;
using vorn_cli::human_text;
using vorn_cli::Table;
using vorn_cli::table_text;
using vorn_cli::transfers_text;

TEST(Output, HumanSizes) {
  const std::pair<int64_t, const char *> cases[] = {
      {-1, "-"},          {0, "0 B"},           {1023, "1023 B"},         {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},  {1048575, "1024.0 KiB"}, {1048576, "1.0 MiB"}, {5368709120, "5.0 GiB"},
      {INT64_MAX, "8.0 EiB"},
  };
  for (const auto &c : cases) EXPECT_EQ(human_size(c.first), c.second) << c.first;
}

// Columns line up by what a terminal shows, not by bytes: a wide character
// takes two columns, a combining mark none. The last column is never padded.
TEST(Output, TableForPeopleAlignsByDisplayWidth) {
  Table t{{"SIZE", "NAME", "PATH"}, {true, false, false}, {{"1.0 KiB", "千と千尋", "x"}, {"-", "e\xcc\x81", "yy"}}};
  EXPECT_EQ(table_text(t, true, false),
            "   SIZE  NAME      PATH\n"
            "1.0 KiB  千と千尋  x\n"
            "      -  e\xcc\x81         yy\n"
            "2 entries\n");
  t.rows.pop_back();
  EXPECT_EQ(table_text(t, true, true),
            "\x1b[1m   SIZE  NAME      PATH\x1b[0m\n"
            "1.0 KiB  千と千尋  x\n"
            "\x1b[2m1 entry\x1b[0m\n");
}

TEST(Output, TableForProgramsIsTabSeparatedRowsOnly) {
  Table t{{"SIZE", "NAME"}, {true, false}, {{"1", "a b"}, {"-", "c"}}};
  EXPECT_EQ(table_text(t, false, false), "1\ta b\n-\tc\n");
  t.rows.clear();
  EXPECT_EQ(table_text(t, false, false), "");
}

// A listing's cells: folders by path, files by locator, a size in binary
// units; every text escaped, so that a name can neither steer the terminal
// nor add a column or a row.
TEST(Output, ListingEscapesEveryCell) {
  const std::string listing =
      R"([{"name":"dl","path":"downloads","folder":true,"size":-1},)"
      R"({"name":"a\tb\nc\u001b[2J","locator":"https://h.example/f?x=1","size":2048},)"
      R"({"name":"no link","size":-1},7])";
  EXPECT_EQ(human_text(listing, false, false),
            "dir\t-\tdl\tdownloads\n"
            "file\t2.0 KiB\ta\\x09b\\x0ac\\x1b[2J\thttps://h.example/f?x=1\n"
            "file\t-\tno link\t-\n");
}

TEST(Output, ObjectsAreKeyValueLines) {
  const std::string answer =
      R"({"url":"https://s.example/f","size":1536,"InstantSize":-1,"headers":{},"n":2,)"
      R"("bad\u0007key":"v\u202eal","list":["\u001b"]})";
  EXPECT_EQ(human_text(answer, true, false),
            "url: https://s.example/f\n"
            "size: 1536 (1.5 KiB)\n"
            "InstantSize: -1 (unknown)\n"
            "headers: {}\n"
            "n: 2\n"
            "bad\\x07key: v\\u202eal\n"
            "list: [\"\\u001B\"]\n");
  EXPECT_EQ(human_text("not json \x1b", true, false), "not json \\x1b\n");
}

TEST(Output, TransfersForPeopleAndForPrograms) {
  const std::string listing =
      R"([{"name":"Show","path":"tT1","size":1073741824,"status":"downloading","progress":42},)"
      R"({"name":"New","path":"tT2","size":-1}])";
  EXPECT_EQ(transfers_text(listing, true, false),
            "   SIZE  STATUS       PROGRESS  NAME  PATH\n"
            "1.0 GiB  downloading       42%  Show  tT1\n"
            "      -  -                   -  New   tT2\n"
            "2 entries\n");
  EXPECT_EQ(transfers_text(listing, false, false),
            "1073741824\tdownloading\t42\tShow\ttT1\n"
            "-\t-\t-\tNew\ttT2\n");
  // Anything but a listing (an error envelope, say) reads as any answer does.
  EXPECT_EQ(transfers_text(R"({"error":"x"})", false, false), "error: x\n");
}

}  // namespace
