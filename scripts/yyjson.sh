#!/usr/bin/env bash
# Installs yyjson 0.10 (libyyjson0 and libyyjson-dev) on Debian 12, as root,
# unless it is present. Debian 12 has no package of it; Debian 13 ships it with
# no dependency beyond libc6, so its two packages are fetched from the
# machine's own archive (suite trixie) with a private apt state, leaving the
# system's sources and lists untouched. scripts/bootstrap.sh calls this; so
# does a machine that only installs the vorn packages.
set -euo pipefail

present() {
  if command -v pkg-config >/dev/null 2>&1; then
    pkg-config --exists 'yyjson >= 0.10'
  else
    local v
    v=$(dpkg-query -W -f='${Version}' libyyjson-dev 2>/dev/null) && dpkg --compare-versions "$v" ge 0.10
  fi
}

present && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "yyjson: libyyjson0 and libyyjson-dev (>= 0.10) are missing; run as root to install them" >&2
  exit 1
fi
source "$(dirname "$0")/apt.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trixie_apt "$tmp" deb
(cd "$tmp" && apt-get "${trixie_opts[@]}" download libyyjson0 libyyjson-dev)
dpkg -i "$tmp"/libyyjson0_*.deb "$tmp"/libyyjson-dev_*.deb
present || { echo "yyjson: yyjson 0.10 did not install" >&2; exit 1; }
