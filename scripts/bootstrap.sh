#!/usr/bin/env bash
# Installs what the build, the tests and the tools need on Debian 12, as root.
# Idempotent: every step checks first and does nothing when its part is present.
#   scripts/bootstrap.sh [--packaging]
set -euo pipefail

source "$(dirname "$0")/apt.sh"

# Debian packages, by the command or file that proves each is present.
declare -A probe=(
  [g++]="command -v g++"
  [clang]="command -v clang++"
  [cmake]="command -v cmake"
  [ninja-build]="command -v ninja"
  [pkg-config]="command -v pkg-config"
  [make]="command -v make"
  [git]="command -v git"
  [libgtest-dev]="test -f /usr/include/gtest/gtest.h"
  [libgmock-dev]="test -f /usr/include/gmock/gmock.h"
  [libbenchmark-dev]="test -f /usr/include/benchmark/benchmark.h"
  [libcurl4-openssl-dev]="test -f /usr/include/x86_64-linux-gnu/curl/curl.h -o -f /usr/include/curl/curl.h"
  [libcli11-dev]="test -f /usr/include/CLI/CLI.hpp"
  [libtorrent-rasterbar-dev]="test -f /usr/include/libtorrent/torrent_info.hpp"
  [libicu-dev]="test -f /usr/include/unicode/uchar.h"
  [libssl-dev]="test -f /usr/include/openssl/sha.h"
  [libclang-rt-14-dev]="test -d /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux"
  [python3]="command -v python3"
  [curl]="command -v curl"  # the download benchmark sets vorn get beside curl -o
  [openssl]="command -v openssl"
  [binutils]="command -v nm"
  [gcovr]="command -v gcovr"
  [ca-certificates]="test -d /etc/ssl/certs"
  [file]="command -v file"
  [help2man]="command -v help2man"
  [zsh]="command -v zsh"  # the zsh completion's test
)
# With --packaging, also what scripts/package.sh needs to make and check the .deb files.
if [ "${1:-}" = --packaging ]; then
  probe+=(
    [dpkg-dev]="command -v dpkg-buildpackage"
    [debhelper]="command -v dh"
    [fakeroot]="command -v fakeroot"
    [lintian]="command -v lintian"
  )
fi
install_missing bootstrap probe

# yyjson 0.10 is not in Debian 12: its own script fetches it.
bash "$(dirname "$0")/yyjson.sh"
