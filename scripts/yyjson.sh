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
src=/etc/apt/sources.list.d/debian.sources
uri=$(awk '/^URIs:/{print $2; exit}' "$src" 2>/dev/null || true)
if [ -z "$uri" ]; then
  uri=$(awk '$1=="deb"{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
fi
[ -n "$uri" ] || { echo "yyjson: no Debian archive address in the apt sources" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/lists/partial" "$tmp/cache/archives/partial"
echo "deb $uri trixie main" >"$tmp/trixie.list"
opts=(-o "Dir::Etc::SourceList=$tmp/trixie.list" -o Dir::Etc::SourceParts=/dev/null
      -o "Dir::State::Lists=$tmp/lists" -o "Dir::Cache=$tmp/cache")
apt-get "${opts[@]}" update -q
(cd "$tmp" && apt-get "${opts[@]}" download libyyjson0 libyyjson-dev)
dpkg -i "$tmp"/libyyjson0_*.deb "$tmp"/libyyjson-dev_*.deb
present || { echo "yyjson: yyjson 0.10 did not install" >&2; exit 1; }
