#!/usr/bin/env bash
# The install test: builds the packages (scripts/package.sh), makes a bare
# Debian 12 with debootstrap (minbase, from the archive the machine's apt
# sources name), puts the five .deb files and a copy of the committed HEAD
# into it, and runs scripts/check-installed.sh there in a chroot. As root;
# installs debootstrap when it is missing. Takes minutes; not part of the
# default test suite.
#   scripts/package-test.sh
# The bare system is made once and kept in VORN_BARE_DEBIAN (default
# /var/tmp/vorn-bookworm); every run works in a fresh copy of it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/apt.sh
declare -A probe=([debootstrap]="command -v debootstrap" [git]="command -v git")
install_missing package-test probe
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "package-test: note: the chroot gets the committed HEAD; uncommitted changes are not in it" >&2
fi
bash scripts/package.sh

base=${VORN_BARE_DEBIAN:-/var/tmp/vorn-bookworm}
if [ ! -x "$base/bin/bash" ]; then
  echo "package-test: making a bare Debian 12 in $base"
  rm -rf "$base.part"
  debootstrap --variant=minbase bookworm "$base.part" "$(debian_archive)" >"$root/build-deb/debootstrap.log" 2>&1 || {
    tail -n 20 "$root/build-deb/debootstrap.log"
    echo "package-test: debootstrap failed; see build-deb/debootstrap.log" >&2
    exit 1
  }
  mv "$base.part" "$base"
fi

work=$(mktemp -d /var/tmp/vorn-package-test.XXXXXX)
machine=$work/root
cleanup() {
  for m in proc dev; do umount -l "$machine/$m" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cp -a "$base" "$machine"
cp /etc/resolv.conf "$machine/etc/resolv.conf"
mount --bind /dev "$machine/dev"
mount -t proc proc "$machine/proc"
mkdir -p "$machine/root/vorn" "$machine/root/debs"
git archive HEAD | tar -x -C "$machine/root/vorn"
cp build-deb/*.deb "$machine/root/debs/"
chroot "$machine" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  TERM=dumb bash /root/vorn/scripts/check-installed.sh /root/debs
