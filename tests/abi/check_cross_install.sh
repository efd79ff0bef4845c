#!/usr/bin/env bash
# The installed tree of a cross build: cmake --install puts every file in
# place, and the load test's host, run through the emulator, loads the
# installed plug-in and lists through it.
#   check_cross_install.sh BUILD FILES PLUGIN HOST EMULATOR...
# FILES: the paths that must be installed, ':'-separated, relative to the
# prefix; PLUGIN: the plug-in's path there.
set -euo pipefail
build=$1 files=$2 plugin=$3 host=$4
shift 4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp" >/dev/null
IFS=: read -r -a wanted <<<"$files"
for f in "${wanted[@]}" "$plugin"; do
  [ -e "$tmp/$f" ] || { echo "install: $f is not installed"; exit 1; }
done
"$@" "$host" "$tmp/$plugin"
echo "install: ${#wanted[@]} files and $plugin in place; the installed plug-in loads"
