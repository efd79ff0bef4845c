// torrent_magnet_test.cpp - torrent files to magnet links, checked against
// info-hashes computed here: SHA-1 (OpenSSL) over the exact bytes of the
// "info" dictionary, found by a small bencode walker of the test's own.
#include "transport/torrent_magnet.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "urls.h"

namespace {

using vorn_cli::torrent_to_magnet;

std::string fixture(const char *kind) {
  std::ifstream in(std::string(VORN_TORRENT_FIXTURES) + "/" + kind + ".torrent", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// End of the bencoded value starting at pos, or npos when it is malformed.
size_t value_end(const std::string &b, size_t pos) {
  if (pos >= b.size()) return std::string::npos;
  char c = b[pos];
  if (c == 'i') {
    size_t e = b.find('e', pos);
    return e == std::string::npos ? e : e + 1;
  }
  if (c == 'l' || c == 'd') {
    ++pos;
    while (pos < b.size() && b[pos] != 'e') {
      pos = value_end(b, pos);
      if (pos == std::string::npos) return pos;
    }
    return pos < b.size() ? pos + 1 : std::string::npos;
  }
  size_t colon = b.find(':', pos);
  if (colon == std::string::npos) return colon;
  size_t n = std::stoul(b.substr(pos, colon - pos));
  return colon + 1 + n <= b.size() ? colon + 1 + n : std::string::npos;
}

// Hex SHA-1 of the top-level "info" value's bytes, as they stand in the file.
std::string info_hash(const std::string &torrent) {
  size_t pos = 1;
  while (pos < torrent.size() && torrent[pos] != 'e') {
    size_t key_end = value_end(torrent, pos);
    size_t end = value_end(torrent, key_end);
    if (torrent.compare(pos, key_end - pos, "4:info") == 0) {
      unsigned char md[SHA_DIGEST_LENGTH];
      SHA1(reinterpret_cast<const unsigned char *>(torrent.data() + key_end), end - key_end, md);
      std::string hex;
      char two[3];
      for (unsigned char x : md) {
        std::snprintf(two, sizeof two, "%02x", x);
        hex += two;
      }
      return hex;
    }
    pos = end;
  }
  return "";
}

// The link's parameters in order, values decoded.
std::vector<std::pair<std::string, std::string>> params(const std::string &magnet) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string rest = magnet.substr(8);  // after "magnet:?"
  size_t start = 0;
  while (start <= rest.size()) {
    size_t amp = rest.find('&', start);
    std::string part = rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = part.find('=');
    out.emplace_back(part.substr(0, eq), vorn_test::url_decode(part.substr(eq + 1)));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

const char kTracker1[] = "udp://tracker.example:6969/announce";
const char kTracker2[] = "https://tracker.example/announce?x=1&y=2";

TEST(TorrentMagnet, RealTorrentsGiveTheirV1InfoHashNameAndTrackers) {
  struct Case {
    const char *kind;
    const char *name;
    std::vector<std::string> trackers;
  } cases[] = {
      {"v1", "Fixture.V1.Movie.2023", {kTracker1, kTracker2}},
      {"hybrid", "Fixture.Hybrid.Movie.2022", {kTracker1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    std::string t = fixture(c.kind);
    ASSERT_FALSE(t.empty());
    ASSERT_NE(t.find('\0'), std::string::npos) << "the fixture should hold binary hashes with NUL bytes";
    std::string hash = info_hash(t);
    ASSERT_EQ(hash.size(), 40u);

    std::string magnet;
    ASSERT_TRUE(torrent_to_magnet(t.data(), t.size(), magnet));
    EXPECT_EQ(magnet.rfind("magnet:?xt=urn:btih:" + hash + "&dn=" + c.name + "&tr=", 0), 0u) << magnet;
    std::vector<std::pair<std::string, std::string>> want = {{"xt", "urn:btih:" + hash}, {"dn", c.name}};
    for (const std::string &tr : c.trackers) want.emplace_back("tr", tr);
    EXPECT_EQ(params(magnet), want) << magnet;  // a hybrid's v2 hash (btmh) stays out
  }
}

TEST(TorrentMagnet, RefusesWhatIsNotALoadableV1Torrent) {
  std::string v1 = fixture("v1");
  std::string garbled = v1;
  garbled[garbled.find("6:pieces") + 6] = 'X';  // "6:pieceX": the info dictionary loses its piece hashes
  const std::pair<const char *, std::string> cases[] = {
      {"v2-only torrent (no btih)", fixture("v2")},
      {"truncated after the info key", v1.substr(0, v1.find("4:info") + 20)},
      {"last byte missing", v1.substr(0, v1.size() - 1)},
      {"garbled key", garbled},
      // Looks like a torrent to a key sniffer, but its pieces do not cover its length.
      {"inconsistent torrent",
       "d8:announce24:udp://tracker.example:804:infod6:lengthi734003200e4:name27:Upload.Movie.2021.1080p.mkv"
       "12:piece lengthi262144e6:pieces20:ABCDEFGHIJKLMNOPQRSTee"},
      {"HTML page", "<html><body>not a torrent</body></html>"},
      {"magnet link", "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"},
      {"bencoded list", "l4:spame"},
      {"empty", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first);
    std::string magnet = "untouched";
    EXPECT_FALSE(torrent_to_magnet(c.second.data(), c.second.size(), magnet));
    EXPECT_EQ(magnet, "untouched");
  }
  std::string magnet = "untouched";
  EXPECT_FALSE(torrent_to_magnet(nullptr, 0, magnet));
  EXPECT_EQ(magnet, "untouched");
}

// The fixture "trackers" holds 200 trackers (udp://tracker000.example:6969/announce
// to ...199..., each a tier of its own, so libtorrent keeps their order); its
// whole link is about 10 KB.
TEST(TorrentMagnet, ALinkTooLongLeavesTrackersOutFromTheEnd) {
  std::string t = fixture("trackers");
  std::string hash = info_hash(t);
  const std::string name = "Fixture.Trackers.Movie.2021";
  std::string whole;
  vorn_cli::Result r = vorn_cli::torrent_magnet_link(t.data(), t.size(), whole);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(params(whole).size(), 202u);
  for (size_t max_len : {size_t{3072}, whole.size() - 1, whole.size()}) {
    SCOPED_TRACE(max_len);
    std::string magnet;
    size_t dropped = 99;
    r = vorn_cli::torrent_magnet_link(t.data(), t.size(), magnet, max_len, &dropped);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_LE(magnet.size(), max_len);
    // The link is the whole one cut after a tracker: the first ones, in order.
    EXPECT_EQ(whole.compare(0, magnet.size(), magnet), 0) << magnet;
    std::vector<std::pair<std::string, std::string>> got = params(magnet);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], std::make_pair(std::string("xt"), "urn:btih:" + hash));
    EXPECT_EQ(got[1], std::make_pair(std::string("dn"), name));
    EXPECT_EQ(dropped, 202 - got.size());
    if (dropped > 0) {  // one tracker more would not fit
      EXPECT_GT(whole.find("&tr=", magnet.size() + 1), max_len) << magnet;
    }
  }
  std::string magnet = "untouched";
  const size_t too_short = ("magnet:?xt=urn:btih:" + hash + "&dn=" + name).size() - 1;
  r = vorn_cli::torrent_magnet_link(t.data(), t.size(), magnet, too_short);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(magnet, "untouched");
  EXPECT_EQ(r.error, "its magnet link is longer than " + std::to_string(too_short) + " bytes even without trackers");
}

// The v1 fixture made exactly `size` bytes long by a longer comment; the
// comment lies outside the info dictionary, so the info-hash stays.
std::string torrent_of_size(const std::string &v1, size_t size) {
  const std::string comment = "7:comment17:vorn test fixture";
  size_t at = v1.find(comment);
  std::string head = v1.substr(0, at) + "7:comment";
  std::string tail = v1.substr(at + comment.size());
  size_t n = size - head.size() - tail.size() - 1;
  n -= std::to_string(n).size();
  return head + std::to_string(n) + ":" + std::string(n, 'c') + tail;
}

TEST(TorrentMagnet, SizeCapIsThatOfTheTransport) {
  std::string v1 = fixture("v1");
  std::string hash = info_hash(v1);
  for (size_t size : {vorn_cli::kMaxTorrentBytes, vorn_cli::kMaxTorrentBytes + 1}) {
    SCOPED_TRACE(size);
    std::string t = torrent_of_size(v1, size);
    ASSERT_EQ(t.size(), size);
    ASSERT_EQ(info_hash(t), hash);
    std::string magnet;
    EXPECT_EQ(torrent_to_magnet(t.data(), t.size(), magnet), size <= vorn_cli::kMaxTorrentBytes);
  }
}

}  // namespace
