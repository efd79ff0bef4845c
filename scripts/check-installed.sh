#!/usr/bin/env bash
# On a bare Debian 12, as root: installs yyjson (scripts/yyjson.sh) and the three
# vorn packages from DEB_DIR with apt, then uses only the installed files:
# vorn demo, the man pages and completion, the C example host built with
# pkg-config, a C host linked statically with pkg-config --static, and the C++
# example host built with find_package(vorn), shared and static.
#   scripts/check-installed.sh DEB_DIR
set -euo pipefail
debs=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
step() { echo "== $*"; }

step "yyjson 0.10"
bash scripts/yyjson.sh
step "apt install ./libvorn1 ./libvorn-dev ./vorn, and a compiler"
apt-get update -q
apt-get install -y -q --no-install-recommends "$debs"/libvorn1_*.deb "$debs"/libvorn-dev_*.deb "$debs"/vorn_*.deb \
  gcc g++ libc6-dev make cmake pkg-config libcurl4-openssl-dev

step "vorn demo"
vorn --version
vorn demo
for f in /usr/share/man/man1/vorn.1.gz /usr/share/man/man3/libvorn.3.gz \
         /usr/share/bash-completion/completions/vorn /usr/share/zsh/vendor-completions/_vorn; do
  test -s "$f" || { echo "missing $f"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
step "examples/host.c with pkg-config"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -o "$work/host" examples/host.c $(pkg-config --cflags vorn libcurl) \
  $(pkg-config --libs libcurl) -ldl
"$work/host" libvorn.so.1 '{"APIKey":"k"}'   # the root folder: no network

step "a C host with pkg-config, shared and --static"
# shellcheck disable=SC2046
cc -o "$work/c_shared" tests/abi/consumer/consumer.c $(pkg-config --cflags --libs vorn)
"$work/c_shared"
# shellcheck disable=SC2046
cc -o "$work/c_static" tests/abi/consumer/consumer.c \
  $(pkg-config --static --cflags --libs vorn | sed 's/-lvorn /-l:libvorn.a /')
"$work/c_static"

step "examples/cpp-host and a C-only project with find_package(vorn)"
cmake -S examples/cpp-host -B "$work/cpp" >/dev/null
cmake --build "$work/cpp" >/dev/null
"$work/cpp/cpp_host"
"$work/cpp/cpp_host_static"
cmake -S tests/abi/consumer -B "$work/c" >/dev/null
cmake --build "$work/c" >/dev/null
"$work/c/consumer_shared"
"$work/c/consumer_static"
echo "installed packages: every check passed"
