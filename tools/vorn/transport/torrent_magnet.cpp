// torrent_magnet.cpp - torrent file to magnet link with libtorrent-rasterbar,
// whose loader checks the whole file (bencoding, piece hashes, v2 merkle
// layers) and hashes the exact bytes of the info dictionary.
#include "transport/torrent_magnet.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/announce_entry.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/span.hpp>
#include <libtorrent/torrent_info.hpp>

namespace vorn_cli {

namespace lt = libtorrent;

namespace {

// The link of atp with only its first n trackers.
std::string link_with_trackers(lt::add_torrent_params atp, size_t n) {
  atp.trackers.resize(n);
  return lt::make_magnet_uri(atp);
}

// The link with as many of atp's trackers, in order, as fit in max_len
// bytes; empty when not even the link without trackers fits.
std::string fitting_link(const lt::add_torrent_params &atp, size_t max_len, size_t &kept) {
  kept = atp.trackers.size();
  std::string link = lt::make_magnet_uri(atp);
  if (link.size() <= max_len) return link;
  // The link grows with every tracker: the most that fit, by halving.
  size_t fits = 0, over = atp.trackers.size();
  while (over - fits > 1) {
    size_t mid = fits + (over - fits) / 2;
    if (link_with_trackers(atp, mid).size() <= max_len)
      fits = mid;
    else
      over = mid;
  }
  kept = fits;
  link = link_with_trackers(atp, fits);
  return link.size() <= max_len ? link : std::string();
}

Result load_and_link(const char *data, size_t len, std::string &magnet, size_t max_len, size_t *dropped) {
  if (!data || len == 0 || data[0] != 'd')
    return failure(VORN_E_INVALID, "not a torrent file (it does not start as a bencoded dictionary)");
  if (len > kMaxTorrentBytes) return failure(VORN_E_INVALID, "torrent file larger than 64 MiB");
  lt::error_code ec;
  lt::torrent_info ti(lt::span<char const>(data, static_cast<std::ptrdiff_t>(len)), ec, lt::from_span);
  if (ec) return failure(VORN_E_INVALID, "not a valid torrent file: " + ec.message());
  if (!ti.info_hashes().has_v1())
    return failure(VORN_E_INVALID, "a v2-only torrent has no v1 info-hash (btih) for a magnet link");
  // Only the v1 hash, the name and the trackers: the form the service takes.
  // A hybrid's v2 hash (btmh) and any web seeds stay out of the link.
  lt::add_torrent_params atp;
  atp.info_hashes.v1 = ti.info_hashes().v1;
  atp.name = ti.name();
  for (const lt::announce_entry &t : ti.trackers()) atp.trackers.push_back(t.url);
  size_t kept = 0;
  std::string link = fitting_link(atp, max_len, kept);
  if (link.empty())
    return failure(VORN_E_INVALID, lt::make_magnet_uri(atp).empty()
                                       ? "no magnet link could be made"
                                       : "its magnet link is longer than " + std::to_string(max_len) +
                                             " bytes even without trackers");
  magnet = std::move(link);
  if (dropped) *dropped = atp.trackers.size() - kept;
  return Result();
}

}  // namespace

Result torrent_magnet_link(const char *data, size_t len, std::string &magnet, size_t max_len, size_t *dropped) {
  try {
    return load_and_link(data, len, magnet, max_len, dropped);
  } catch (...) {  // out of memory inside the loader
    return failure(VORN_E_FAILED, "out of memory");
  }
}

bool torrent_to_magnet(const char *data, size_t len, std::string &magnet) {
  return torrent_magnet_link(data, len, magnet).ok();
}

}  // namespace vorn_cli
