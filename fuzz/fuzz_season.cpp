// The season and episode parser, and the season-pack reading of paths that
// is layered on it.
#include "fuzz_common.h"
#include "vorn_internal.h"

using namespace vorn_fuzz;

// The pack reading answers one of its three values, the same each time, and
// never for a season or episode of 0.
static void check_pack_reading(const char *path, int season, int episode) {
  int answer = vorn_pack_episode(path, season, episode);
  if (answer != VORN_PACK_NO && answer != VORN_PACK_IMPLIED && answer != VORN_PACK_STATED)
    finding("pack reading answered an unknown value", path);
  if (vorn_pack_episode(path, season, episode) != answer) finding("pack reading is not repeatable", path);
  if (vorn_pack_episode(path, 0, episode) != VORN_PACK_NO || vorn_pack_episode(path, season, 0) != VORN_PACK_NO)
    finding("pack reading answered for season or episode 0", path);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string name = as_text(data, size);
  int season = -77, episode = -77;
  int found = vorn_parse_season_episode(name.c_str(), &season, &episode);
  if (found != 0 && found != 1) finding("parser answered neither 0 nor 1", name.c_str());
  if (!found && (season != -77 || episode != -77)) finding("no result but outputs written", name.c_str());
  if (found && (season < 1 || season > 99 || episode < 1 || episode > 9999)) finding("numbers out of range", name.c_str());
  if (vorn_parse_season_episode(name.c_str(), nullptr, nullptr) != found) finding("NULL outputs changed the answer", nullptr);

  check_pack_reading(name.c_str(), found ? season : 1, found ? episode : 1);
  check_pack_reading(name.c_str(), 1, 5);
  check_pack_reading(name.c_str(), 99, 999);
  // The same bytes as a file in a pack's folders.
  std::string path = "/Show.S01/" + name;
  check_pack_reading(path.c_str(), found ? season : 1, found ? episode : 1);
  return 0;
}
