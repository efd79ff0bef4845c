#!/usr/bin/env bash
# On a bare Debian 12, as root: runs the README's install commands (the code
# block after the comment "install commands") exactly as written, in DEB_DIR,
# which holds the five .deb files of scripts/package.sh; then uses only the
# installed files: vorn demo, the man pages and completion; with a C compiler
# alone, the C example host built with pkg-config and a C host linked to
# libvorn.so.1 and, with pkg-config --static, to libvorn.a; then with a C++
# compiler and CMake, the C++ example host and a C-only project with
# find_package(vorn), shared and static.
#   scripts/check-installed.sh DEB_DIR
set -euo pipefail
debs=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
step() { echo "== $*"; }

# The README's commands, as a person runs them, answering yes to apt's question.
mapfile -t commands < <(awk '/^<!-- install commands/ {m = 1; next}
                             m && /^```/ {if (b) exit; b = 1; next}
                             m && b && NF' README.md)
[ ${#commands[@]} -gt 0 ] || { echo "check-installed: README.md shows no install commands" >&2; exit 1; }
yes=$(mktemp)
work=$(mktemp -d)
trap 'rm -rf "$yes" "$work"' EXIT
echo 'APT::Get::Assume-Yes "true";' >"$yes"
for command in "${commands[@]}"; do
  step "README: $command"
  (cd "$debs" && APT_CONFIG=$yes bash -e -c "$command")
done

step "vorn demo"
vorn --version
vorn demo
for f in /usr/share/man/man1/vorn.1.gz /usr/share/man/man3/libvorn.3.gz \
         /usr/share/bash-completion/completions/vorn /usr/share/zsh/vendor-completions/_vorn; do
  test -s "$f" || { echo "missing $f"; exit 1; }
done

step "a C compiler alone: examples/host.c with pkg-config"
apt-get install -y -q --no-install-recommends gcc pkg-config libcurl4-openssl-dev
if command -v g++ >/dev/null; then echo "check-installed: g++ is present, so the C-only link proves less" >&2; fi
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
apt-get install -y -q --no-install-recommends g++ make cmake
cmake -S examples/cpp-host -B "$work/cpp" >/dev/null
cmake --build "$work/cpp" >/dev/null
"$work/cpp/cpp_host"
"$work/cpp/cpp_host_static"
cmake -S tests/abi/consumer -B "$work/c" >/dev/null
cmake --build "$work/c" >/dev/null
"$work/c/consumer_shared"
"$work/c/consumer_static"
echo "installed packages: every check passed"
