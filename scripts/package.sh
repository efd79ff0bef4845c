#!/usr/bin/env bash
# Makes the Debian packages libvorn1, libvorn-dev and vorn with
# dpkg-buildpackage -us -uc -b, in a copy of the work tree (which stays
# clean), and checks them with lintian. Installs what is missing first.
#   scripts/package.sh [output folder]   (default build-deb)
# Leaves the three .deb files, Debian 13's libyyjson0 and libyyjson-dev beside
# them, the .changes and .buildinfo files and lintian.txt in the output folder.
# Exits non-zero when lintian reports an error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-deb}
cd "$root"
bash scripts/bootstrap.sh --packaging

# Build dependencies that the bootstrap does not install (yyjson it does).
unmet=$(dpkg-checkbuilddeps 2>&1 | sed -n 's/.*Unmet build dependencies: //p' |
  sed -e 's/([^)]*)//g' -e 's/|[^ ]*//g' -e 's/:any//g')
if [ -n "$unmet" ]; then
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $unmet
fi

version=$(dpkg-parsechangelog -S Version)
header=$(sed -n 's/^#define VORN_VERSION_STRING "\(.*\)"/\1/p' include/vorn.h)
if [ "$version" != "$header" ]; then
  echo "package: debian/changelog says $version, include/vorn.h says $header" >&2
  exit 1
fi

# The copy: tracked files and new ones not ignored, as they are in the work tree.
rm -rf "$out"
mkdir -p "$out/src/vorn-$version"
git ls-files -z --cached --others --exclude-standard |
  tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$out/src/vorn-$version"
jobs=$(nproc 2>/dev/null || echo 2)
options="noddebs parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}"
(cd "$out/src/vorn-$version" && DEB_BUILD_OPTIONS=$options dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log"
  echo "package: dpkg-buildpackage failed; see $out/build.log" >&2
  exit 1
}
mv "$out"/src/*.deb "$out"/src/*.changes "$out"/src/*.buildinfo "$out"/
rm -rf "$out/src"
# Debian 12 has no yyjson 0.10: its two packages lie beside the three, so the
# folder's five .deb files install anywhere with apt alone (see the README).
bash scripts/yyjson.sh --download "$out"
ls "$out"/*.deb

status=0
lintian --fail-on error --display-info "$out"/vorn_"$version"_*.changes >"$out/lintian.txt" 2>&1 || status=$?
sort "$out/lintian.txt" | uniq -c | sort -rn
if [ $status -ne 0 ]; then
  echo "package: lintian reports errors (see $out/lintian.txt)" >&2
  exit 1
fi
echo "package: the vorn packages and yyjson's in $out; lintian: no errors"
