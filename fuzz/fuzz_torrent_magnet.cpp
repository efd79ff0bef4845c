// The vorn tool's torrent-to-magnet reader (libtorrent-rasterbar underneath),
// on an exactly sized heap copy. Whatever it accepts must be a magnet link the
// plug-in adds; whatever it refuses must leave the output untouched.
#include "fuzz_common.h"
#include "transport/torrent_magnet.h"

using namespace vorn_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> block(data, data + size);
  std::string magnet = "untouched";
  bool ok = vorn_cli::torrent_to_magnet(block.empty() ? nullptr : block.data(), block.size(), magnet);
  if (!ok) {
    if (magnet != "untouched") finding("a refusal changed the output", magnet.c_str());
    return 0;
  }
  if (size == 0 || data[0] != 'd') finding("accepted a body that is no bencoded dictionary", magnet.c_str());
  if (magnet.compare(0, 20, "magnet:?xt=urn:btih:") != 0 || magnet.find("xt=urn:btmh:") != std::string::npos)
    finding("link without the v1 hash first, or with a v2 hash", magnet.c_str());
  if (vorn_is_magnet_link(magnet.c_str()) != 1) finding("the plug-in would not add this link", magnet.c_str());
  if (magnet.find_first_of("\r\n", 0) != std::string::npos) finding("link spans lines", magnet.c_str());
  return 0;
}
