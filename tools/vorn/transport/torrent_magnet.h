// torrent_magnet.h - turns a torrent file into the magnet link that names the
// same content, so that a host can hand the plug-in text instead of binary
// data (torrent files hold binary piece hashes, NUL bytes included).
#ifndef VORN_TOOL_TORRENT_MAGNET_H
#define VORN_TOOL_TORRENT_MAGNET_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"

namespace vorn_cli {

// Largest torrent file read; the same cap as on any answer of the transport.
constexpr size_t kMaxTorrentBytes = 64u * 1024u * 1024u;

// Loads data as a torrent file and sets magnet to
// "magnet:?xt=urn:btih:<40 hex digits>&dn=<name>&tr=<tracker>..." (trackers in
// tier order). Returns false, leaving magnet untouched, for anything that is
// not a loadable torrent with a v1 info-hash: other content, a damaged or
// truncated file, one over kMaxTorrentBytes, and a v2-only torrent (it has no
// btih, which is what the plug-in and the service add). A hybrid torrent gives
// its v1 info-hash. Never throws.
bool torrent_to_magnet(const char *data, size_t len, std::string &magnet);

// The same, with VORN_E_INVALID and why for what it refuses. A link longer
// than max_len bytes leaves trackers out, from the last one on, until it
// fits; *dropped (when given) tells how many. A link that does not fit even
// without trackers is refused: the btih and the name are always kept.
Result torrent_magnet_link(const char *data, size_t len, std::string &magnet, size_t max_len = SIZE_MAX,
                           size_t *dropped = nullptr);

}  // namespace vorn_cli

#endif  // VORN_TOOL_TORRENT_MAGNET_H
