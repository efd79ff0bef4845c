#!/usr/bin/env bash
# Builds the library and its unit tests for another platform where media
# players run, with Debian 12's cross toolchains, and runs the tests there
# through an emulator:
#   scripts/cross.sh windows   Windows x86-64 (MinGW-w64), under wine64
#   scripts/cross.sh arm64     Linux arm64 (aarch64-linux-gnu), under qemu-aarch64
#   scripts/cross.sh armhf     Linux armhf (arm-linux-gnueabihf), under qemu-arm
# Installs what is missing first (as root). Works in build-cross-TARGET/:
#   deps/    yyjson 0.10 and GoogleTest built for the target from their
#            sources (kept, so a second run only rebuilds what changed here);
#   build/   the library and its tests, run by ctest through the emulator.
# The sanitizers, the fuzzer and the vorn tool stay with the native build
# (scripts/test.sh); the lines "left out:" below say what a target skips.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt.sh

target=${1:-}
declare -A probe=(
  [cmake]="command -v cmake"
  [ninja-build]="command -v ninja"
  [python3]="command -v python3"
  [xz-utils]="command -v xz"
  [googletest]="test -f /usr/src/googletest/CMakeLists.txt"
)
case $target in
  windows)
    triple=x86_64-w64-mingw32
    probe+=([g++-mingw-w64-x86-64-posix]="command -v x86_64-w64-mingw32-g++-posix"
            [wine64]="test -x /usr/lib/wine/wine64") ;;
  arm64)
    triple=aarch64-linux-gnu
    probe+=([g++-aarch64-linux-gnu]="command -v aarch64-linux-gnu-g++" [qemu-user]="command -v qemu-aarch64") ;;
  armhf)
    triple=arm-linux-gnueabihf
    probe+=([g++-arm-linux-gnueabihf]="command -v arm-linux-gnueabihf-g++" [qemu-user]="command -v qemu-arm") ;;
  *)
    echo "usage: scripts/cross.sh windows|arm64|armhf" >&2
    exit 2 ;;
esac
install_missing cross probe

out=$PWD/build-cross-$target
deps=$out/deps
jobs=$(nproc 2>/dev/null || echo 2)
cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$triple.cmake" -DCMAKE_FIND_ROOT_PATH="$deps"
       -DCMAKE_PREFIX_PATH="$deps")

# build_dep NAME SOURCE CMAKE_ARGS...: builds a static library for the target
# and installs it into deps/, once.
build_dep() {
  local name=$1 src=$2
  shift 2
  [ -e "$deps/.$name" ] && return 0
  echo "cross: building $name for $triple"
  cmake -S "$src" -B "$out/deps-build/$name" "${cross[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$out/deps-build/$name" -j "$jobs" >/dev/null
  cmake --install "$out/deps-build/$name" >/dev/null
  touch "$deps/.$name"
}

# yyjson 0.10's source as Debian 13 ships it: the upstream tarball of its
# source package, checked against the hash in the signed index. Sets
# yyjson_src to the unpacked folder.
fetch_yyjson() {
  local dir=$out/deps-src line uri name size hash
  rm -rf "$dir"
  mkdir -p "$dir"
  trixie_apt "$dir/apt" deb-src
  line=$(cd "$dir" && apt-get "${trixie_opts[@]}" source --print-uris -qq yyjson | grep "\.orig\.tar\.")
  read -r uri name size hash <<<"$line"
  case $name in
    yyjson_0.10.*) ;;
    *) echo "cross: Debian 13 offers $name, not yyjson 0.10" >&2; return 1 ;;
  esac
  /usr/lib/apt/apt-helper download-file "${uri//\'/}" "$dir/$name" "$hash"
  tar -xf "$dir/$name" -C "$dir"
  yyjson_src=$(find "$dir" -mindepth 2 -maxdepth 2 -name CMakeLists.txt -printf '%h\n')
  [ -d "$yyjson_src" ] || { echo "cross: no CMakeLists.txt in $name" >&2; return 1; }
}

if [ ! -e "$deps/.yyjson" ]; then
  fetch_yyjson
  build_dep yyjson "$yyjson_src" -DYYJSON_BUILD_TESTS=OFF
fi
build_dep googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON

# Windows programs run under wine, in a prefix of this build (made once, with
# no prompts for the .NET and browser add-ons).
if [ "$target" = windows ]; then
  export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -e "$WINEPREFIX/system.reg" ]; then
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
  fi
fi

log=$out/configure.log
cmake -S . -B "$out/build" "${cross[@]}" -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=ON \
  -DVORN_BUILD_TOOLS=OFF -DVORN_BUILD_EXAMPLES=OFF -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=OFF >"$log"
cmake --build "$out/build" -j "$jobs"
ctest --test-dir "$out/build" --output-on-failure -j "$jobs"

# What this target skips, and why (the configure step says it).
sed -n 's/^-- vorn: left out: /cross: left out: /p' "$log"
case $target in
  windows) plugin=$out/build/libvorn.dll ;;
  *) plugin=$(readlink -f "$out/build/libvorn.so") ;;
esac
export NM=$triple-nm OBJDUMP=$triple-objdump
echo "cross: $target: $(basename "$plugin"), $(stat -c %s "$plugin") bytes;" \
  "$(bash tests/abi/check_exports.sh "$plugin" tests/abi/exports.txt)"
if [ "$target" = windows ]; then
  echo "cross: $target: $(bash tests/abi/check_dll_imports.sh "$plugin")"
fi
