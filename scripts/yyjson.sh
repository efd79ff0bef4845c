#!/usr/bin/env bash
# yyjson 0.10 (libyyjson0 and libyyjson-dev) for Debian 12, as root. Debian 12
# has no package of it; Debian 13 ships it with no dependency beyond libc6, so
# its two packages are fetched from the machine's own archive (suite trixie)
# with a private apt state, leaving the system's sources and lists untouched.
#   scripts/yyjson.sh                 installs them (with dpkg) unless present;
#                                     scripts/bootstrap.sh calls this
#   scripts/yyjson.sh --download DIR  only puts the two .deb files into DIR;
#                                     scripts/package.sh lays them beside the
#                                     vorn packages, which need them
set -euo pipefail

present() {
  if command -v pkg-config >/dev/null 2>&1; then
    pkg-config --exists 'yyjson >= 0.10'
  else
    local v
    v=$(dpkg-query -W -f='${Version}' libyyjson-dev 2>/dev/null) && dpkg --compare-versions "$v" ge 0.10
  fi
}

download=
if [ "${1:-}" = --download ]; then
  download=$(cd "${2:?usage: scripts/yyjson.sh [--download DIR]}" && pwd)
elif present; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "yyjson: libyyjson0 and libyyjson-dev (>= 0.10) are fetched with apt; run as root" >&2
  exit 1
fi
source "$(dirname "$0")/apt.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trixie_apt "$tmp" deb
(cd "$tmp" && apt-get "${trixie_opts[@]}" download libyyjson0 libyyjson-dev)
if [ -n "$download" ]; then
  cp "$tmp"/libyyjson0_*.deb "$tmp"/libyyjson-dev_*.deb "$download"/
  exit 0
fi
dpkg -i "$tmp"/libyyjson0_*.deb "$tmp"/libyyjson-dev_*.deb
present || { echo "yyjson: yyjson 0.10 did not install" >&2; exit 1; }
