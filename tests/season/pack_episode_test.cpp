// The season-pack reading of file paths: which files of a pack answer for
// a wanted season and episode, and which of them state the pair.
#include <gtest/gtest.h>

#include "vorn_internal.h"

namespace {

constexpr int NO = VORN_PACK_NO, IMPLIED = VORN_PACK_IMPLIED, STATED = VORN_PACK_STATED;

struct Case {
  const char *path;
  int season;
  int episode;
  int answer;
};

void expect_table(const Case *cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const Case &c = cases[i];
    EXPECT_EQ(vorn_pack_episode(c.path, c.season, c.episode), c.answer)
        << c.path << " for S" << c.season << "E" << c.episode;
  }
}

// A pair stated in the name answers for that pair only.
TEST(PackEpisode, StatedPairsAnswerOnlyForThemselves) {
  const Case cases[] = {
      {"/Show.S02.1080p/Show.S02E05.1080p.WEB-DL.DD5.1.H.264-NTb.mkv", 2, 5, STATED},
      {"/Show.S02.1080p/Show.S02E05.1080p.WEB-DL.DD5.1.H.264-NTb.mkv", 1, 5, NO},
      {"/Show.S02.1080p/Show.S02E05.1080p.WEB-DL.DD5.1.H.264-NTb.mkv", 2, 6, NO},
      {"Californication.2x05.Vaginatown.HDTV.XviD-0TV.avi", 2, 5, STATED},
      {"The Sopranos - [05x07] - In Camelot.mp4", 5, 7, STATED},
      {"Parks_and_Recreation-s03-e01.mkv", 3, 1, STATED},
      {"The Office - S06xE01.avi", 6, 1, STATED},
      {"Duckman - S1E13 Joking The Chicken (unedited).avi", 1, 13, STATED},
      {"CSI.S013E18.Sheltered.720p.WEB-DL.DD5.1.H.264.mkv", 13, 18, STATED},
      {"Show.S01Ep05.720p.mkv", 1, 5, STATED},
      {"Show.S01EP05.720p.mkv", 1, 5, STATED},
      // Blanks, underscores and dashes between the season and the episode.
      {"Show S01 E02 720p.mkv", 1, 2, STATED},
      {"Show_S01_E02_720p.mkv", 1, 2, STATED},
      {"Show.S01 - E02.720p.mkv", 1, 2, STATED},
      {"Show.Name.S1.E5.mkv", 1, 5, STATED},
      {"Show.1X05.Name.DVDRip.avi", 1, 5, STATED},
      {"The.Show.2x5.mkv", 2, 5, STATED},
      // A second version of a release still states its pair.
      {"[SubGroup] Show S01E05v2 [1080p].mkv", 1, 5, STATED},
      {"One.Piece.S01E576.VOSTFR.720p.HDTV.x264-MARINE-FORD.mkv", 1, 576, STATED},
      // "Se7en" in a title is no episode once the name states its pair.
      {"Show.Se7en.S01E02.mkv", 1, 2, STATED},
      {"Show.Se7en.S01E02.mkv", 1, 7, NO},
      // A resolution is no cross form.
      {"[Doremi].Happiness.Charge.Precure.27.[1280x720].mkv", 12, 80, NO},
  };
  expect_table(cases, sizeof cases / sizeof cases[0]);
}

// A multi-episode file answers for each episode it holds, and only those.
TEST(PackEpisode, MultiEpisodeFilesAnswerForEachEpisode) {
  const Case cases[] = {
      {"Wheels.S03E01E02.720p.HDTV.x264-IMMERSE.mkv", 3, 1, STATED},
      {"Wheels.S03E01E02.720p.HDTV.x264-IMMERSE.mkv", 3, 2, STATED},
      {"Wheels.S03E01E02.720p.HDTV.x264-IMMERSE.mkv", 3, 3, NO},
      {"Wheels.S03E01-E02.720p.HDTV.x264-IMMERSE.mkv", 3, 2, STATED},
      {"Wheels.S03E01-02.720p.HDTV.x264-IMMERSE.mkv", 3, 2, STATED},
      {"Wheels.S03E01-04.720p.HDTV.x264-IMMERSE.mkv", 3, 3, STATED},
      {"Wheels.S03E01-04.720p.HDTV.x264-IMMERSE.mkv", 3, 5, NO},
      {"Show.S01E01-S01E02.Pilot.mkv", 1, 2, STATED},
      {"Show.Name.S01E01E02E03.720p.HDTV.x264-GRP.mkv", 1, 3, STATED},
      {"Show.Name.S01E01-E03.1080p.WEB.h264-GRP.mkv", 1, 1, STATED},
      {"Show.Name.S01E01-E03.1080p.WEB.h264-GRP.mkv", 1, 2, STATED},
      {"Show.Name.S01E01-E03.1080p.WEB.h264-GRP.mkv", 1, 4, NO},
      {"Friends - 1x01-1x02 - The Pilot.avi", 1, 2, STATED},
      {"Friends - 10x17-18 - The Last One.avi", 10, 18, STATED},
      {"Friends - 10x17-18 - The Last One.avi", 10, 19, NO},
      {"SHOW - 1X05X06 - TITLE.AVI", 1, 6, STATED},
      // A finale run into the next season's premiere answers for its own season.
      {"Show.Name.S01E24-S02E01.mkv", 1, 24, STATED},
      {"Kaamelott - 5x44x45x46x47x48x49x50.avi", 5, 47, STATED},
      {"Kaamelott - 5x44x45x46x47x48x49x50.avi", 5, 51, NO},
      // A resolution after the episode is no range.
      {"Show.S01E05-1080p.WEB.mkv", 1, 5, STATED},
      {"Show.S01E05-1080p.WEB.mkv", 1, 6, NO},
  };
  expect_table(cases, sizeof cases / sizeof cases[0]);
}

// Season 0, stated in the name or by a folder, never answers for a later
// season, whatever the parser reads from the name.
TEST(PackEpisode, SpecialsNeverAnswerForALaterSeason) {
  const Case cases[] = {
      {"/Show.S01.1080p/Show.S00E05.Behind.The.Scenes.1080p.mkv", 1, 5, NO},
      {"/Show.S01.1080p/Show.S01E05.1080p.mkv", 1, 5, STATED},
      {"Show.0x05.Unaired.Pilot.avi", 1, 5, NO},
      {"/Show/Specials/Show.E05.Christmas.Special.mkv", 1, 5, NO},
      {"/Show/Specials/Show.S01E05.Extended.mkv", 1, 5, NO},
      {"/Show/Season 0/Show - 05.mkv", 1, 5, NO},
      {"/Show/Season 00/05 - Making Of.mkv", 1, 5, NO},
      {"/Show/S00/Show.E05.mkv", 1, 5, NO},
      {"Battlestar.Galactica.S00.Pilot.Part.5.FRENCH.DVDRip.XviD-NOTAG.avi", 1, 5, NO},
      // A folder that only spans seasons, or names a later one, is no special.
      {"/Show.S00-S05.Complete/Show.S01E05.mkv", 1, 5, STATED},
      {"/Show/Season 10/Show.S10E05.mkv", 10, 5, STATED},
      {"/Show/specials/Show - 05.mkv", 1, 5, NO},
      {"/Show.S01.Incl.Specials.1080p/Show.S01E05.1080p.mkv", 1, 5, STATED},
      {"/Special.Forces.S01/Special.Forces.S01E05.mkv", 1, 5, STATED},
      {"/Show/Season 1/Show.E05.mkv", 1, 5, IMPLIED},
      {"/Show/Season.00/Show.E05.mkv", 1, 5, NO},
      {"/Show/Season_00/Show.E05.mkv", 1, 5, NO},
      {"/Show/[Specials]/Show - 05.mkv", 1, 5, NO},
      {"/Show/Special/Show - 05.mkv", 1, 5, NO},
      // Season 05 is no season 0.
      {"/Show/Season 05/Show - 05.mkv", 5, 5, IMPLIED},
      // Extras of a season are no episode of it.
      {"/Show.S01/Show.S01.Extras.Making.Of.mkv", 1, 5, NO},
  };
  expect_table(cases, sizeof cases / sizeof cases[0]);
}

// Checksum tags and hash names are never read for numbers.
TEST(PackEpisode, ChecksumsAndHashesAreNotRead) {
  const Case cases[] = {
      {"[PuyaSubs!] Seirei Tsukai no Blade Dance - 05 [720p][32DD560E].mkv", 1, 5, IMPLIED},
      {"[Kaylith] Zankyou no Terror - 04 [480p][B4D4514E].mp4", 1, 4, IMPLIED},
      {"[Group]_Show_-_07_[5E02A1C3].mkv", 1, 2, NO},
      {"[Group] Show S2 - 07 (5E02A1C3).mkv", 2, 2, NO},
      {"[Group] Show - 05 [1080p][ABCD1234].mkv", 1, 5, IMPLIED},
      {"5f3e9a0b1c2d3e4f5a6b7c8d9e0f1a2b.mkv", 1, 9, NO},
      {"bdc64bfe-e36f-4af8-b550-e6fd2dfaa507.mkv", 1, 36, NO},
      {"MZXW6YTBOI5E2QKQMZXW6YTBOI5E2QKQ.mkv", 1, 2, NO},
      {"mzxw6ytboi5e2qkqmzxw6ytboi5e2qkq.mkv", 1, 2, NO},
      {"5f3e9a0b1c2d3e4f5a6b7c8d9e0f1a2b", 1, 9, NO},  // no extension
      // A title in capitals is no base32 hash.
      {"THE.BIG.BANG.THEORY.E05.mkv", 1, 5, IMPLIED},
  };
  expect_table(cases, sizeof cases / sizeof cases[0]);
}

// Names that state nothing answer as the parser reads them.
TEST(PackEpisode, OtherNamesAnswerAsTheParserReadsThem) {
  const Case cases[] = {
      {"Show.E05.mkv", 1, 5, IMPLIED},
      {"Show Ep05.mkv", 1, 5, IMPLIED},
      {"Show - 05 [720p].mkv", 1, 5, IMPLIED},
      {"Show - 05 [720p].mkv", 2, 5, NO},
      {"Doctor Who (2005) - Season 6 Episode 13.avi", 6, 13, IMPLIED},
      // A season the name or its folder states stands for the parser's default.
      {"/Doctor Who/Season 06/E13 - The Wedding of River Song.mkv", 6, 13, IMPLIED},
      {"/Doctor Who/Season 06/E13 - The Wedding of River Song.mkv", 1, 13, NO},
      {"[Group] Show S2 - 07 [720p].mkv", 2, 7, IMPLIED},
      // Names the parser reads nothing from: a number of its own is the episode.
      {"[Doremi].Happiness.Charge.Precure.27.[1280x720].[DC91581A].mkv", 1, 27, IMPLIED},
      {"[Group].Show.Name.S2.-.19.[1080p].mkv", 2, 19, IMPLIED},
      {"[Group].Show.Name.S2.-.19.[1080p].mkv", 1, 19, NO},
      {"Neverwhere.05.Down.Street.[tvu.org.ru].avi", 1, 5, IMPLIED},
      {"new.girl.117.hdtv-lol.mp4", 1, 17, IMPLIED},
      {"Show.Name.WEB-DL.DD5.1.H.264-GRP.mkv", 1, 1, NO},
      {"Show.Name.WEB-DL.DD5.1.H.264-GRP.mkv", 1, 264, NO},
      {"Show.Name.720p.mkv", 1, 720, NO},
      // A recap between two episodes is neither of them; audio channels are no episode.
      {"[Group] Show - 12.5 [1080p].mkv", 1, 12, NO},
      {"Show.Name.AAC2.0.H.265.mkv", 1, 2, NO},
      {"Show.Name.E01.AAC5.1.mkv", 1, 1, IMPLIED},
      // A season the name or its folders state, in their other spellings.
      {"Show Season 2 - 05.mkv", 2, 5, IMPLIED},
      {"Show Season 2 - 05.mkv", 1, 5, NO},
      {"/Show/Season_1/Show.E05.mkv", 1, 5, IMPLIED},
      {"/Show/Season.02/Show.E05.mkv", 2, 5, IMPLIED},
      {"/Show S2/Show - 05.mkv", 2, 5, IMPLIED},
      {"/Show S2/Show - 05.mkv", 1, 5, NO},
      {"/Show/Season 2/05 - Title.mkv", 2, 5, IMPLIED},
      {"/Show/Season Finale/Show.E10.mkv", 1, 10, IMPLIED},
      {"/The Office/Season 2/the.office.203.hdtv-lol.avi", 2, 3, IMPLIED},
      {"the.office.203.hdtv-lol.avi", 2, 3, IMPLIED},
      {"the.office.203.hdtv-lol.avi", 1, 3, NO},
      {"/The Office/Season 3/the.office.203.hdtv-lol.avi", 2, 3, NO},
      {"[HorribleSubs] Show - 05v2 [720p].mkv", 1, 5, IMPLIED},
      {"[HorribleSubs] Show - 05v2 [720p].mkv", 1, 2, NO},
      {"Futurama3x05.avi", 3, 5, IMPLIED},
      // Segments of an episode ("1x01a", "S01E01a") answer for it without stating it.
      {"SpongeBob SquarePants - 1x01a - Help Wanted.avi", 1, 1, IMPLIED},
      {"SpongeBob.SquarePants.S01E01a.Help.Wanted.avi", 1, 1, IMPLIED},
      {"Show.mkv", 1, 1, NO},
      {"Show.S01E05.mkv", 0, 5, NO},
      {"Show.S01E05.mkv", 1, 0, NO},
  };
  expect_table(cases, sizeof cases / sizeof cases[0]);
}

// Bad input answers for no pair, and reading it is safe.
TEST(PackEpisode, BadNamesNeverAnswer) {
  const std::string long_name = std::string(3000, 'a') + ".S01E05.mkv";
  const std::string long_pair = "Show.S01E05." + std::string(3000, 'x') + ".mkv";
  const Case cases[] = {
      {"", 1, 1, NO},
      {"/", 1, 1, NO},
      {"///..//--__  ..", 1, 1, NO},
      {"Show.S01E05\x01.mkv", 1, 5, NO},
      {"Show.S01E05\x7f.mkv", 1, 5, NO},
      {"Show.S01E05.\xff\xfe.mkv", 1, 5, NO},
      {"/\xc3(/Show.S01E05.mkv", 1, 5, NO},
      {"Show.S01E05.\xc3\xa9t\xc3\xa9.mkv", 1, 5, STATED},
      {long_pair.c_str(), 1, 5, STATED},
      {long_name.c_str(), 1, 5, NO},  // read up to 1 KiB only
  };
  expect_table(cases, sizeof cases / sizeof cases[0]);
  EXPECT_EQ(vorn_pack_episode(nullptr, 1, 1), NO);
}

}  // namespace
