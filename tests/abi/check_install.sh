#!/usr/bin/env bash
# Builds the library alone (tools, examples, tests and benchmarks off) for a
# /usr prefix with Debian's multiarch library folder, installs it with DESTDIR,
# and builds hosts against the installed files the ways a host project does:
#   - a C program with pkg-config, linked to the shared library and, with
#     --static, to the static one;
#   - a project in C alone with find_package(vorn), vorn::vorn and vorn::vorn_static;
#   - the C++ example host with find_package(vorn), both libraries;
# then installs the same build under a relocated prefix and links there again.
#   check_install.sh SOURCE CONSUMER CPP_EXAMPLE CC CXX MULTIARCH
# VORN_SANITIZE_FLAGS, when set, instruments the library and every host alike.
set -euo pipefail
src=$1 consumer=$2 example=$3 cc=$4 cxx=$5 multiarch=${6:-}
libdir=lib${multiarch:+/$multiarch}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

flags=()
if [ -n "${VORN_SANITIZE_FLAGS:-}" ]; then read -r -a flags <<<"$VORN_SANITIZE_FLAGS"; fi
sanitize=OFF
[ ${#flags[@]} -gt 0 ] && sanitize=ON
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
host_flags=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="${flags[*]:-}"
            -DCMAKE_CXX_FLAGS="${flags[*]:-}" -DCMAKE_EXE_LINKER_FLAGS="${flags[*]:-}")

fail() { echo "install: $*" >&2; exit 1; }
needs_shared() { readelf -d "$1" | grep -q 'NEEDED.*libvorn\.so\.1'; }

cmake -S "$src" -B "$tmp/build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_LIBDIR="$libdir" -DVORN_BUILD_TOOLS=OFF -DVORN_BUILD_EXAMPLES=OFF -DVORN_BUILD_TESTS=OFF \
  -DVORN_BUILD_BENCH=OFF -DVORN_WERROR=ON -DVORN_SANITIZE="$sanitize" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$tmp/build" >/dev/null
root=$tmp/root
DESTDIR=$root cmake --install "$tmp/build" >/dev/null
for f in usr/include/vorn.h "usr/$libdir/libvorn.so.1" "usr/$libdir/libvorn.a" "usr/$libdir/pkgconfig/vorn.pc" \
         "usr/$libdir/cmake/vorn/vornConfig.cmake" usr/share/man/man3/libvorn.3; do
  [ -e "$root/$f" ] || fail "/$f is not installed"
done

# pkg-config, the way a cross build or a package build reads a staged tree.
pc() {
  PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_PATH=$root/usr/$libdir/pkgconfig pkg-config "$@"
}
case " $(pc --cflags vorn) " in
  *" -I$root/usr/include "*) ;;
  *) fail "pkg-config --cflags vorn gives '$(pc --cflags vorn)', not the staged include folder" ;;
esac
# Its folders are normalised and absolute, so pkg-config leaves the system ones out.
grep -qx "libdir=\${prefix}/$libdir" "$root/usr/$libdir/pkgconfig/vorn.pc" ||
  fail "vorn.pc does not say libdir=\${prefix}/$libdir"
[ -z "$(PKG_CONFIG_PATH=$root/usr/$libdir/pkgconfig PKG_CONFIG_SYSTEM_LIBRARY_PATH=/usr/$libdir \
  PKG_CONFIG_SYSTEM_INCLUDE_PATH=/usr/include pkg-config --cflags --libs-only-L vorn | tr -d ' ')" ] ||
  fail "pkg-config does not leave /usr/include and /usr/$libdir out for vorn.pc"
# shellcheck disable=SC2046
"$cc" "${flags[@]}" -o "$tmp/pc_shared" "$consumer/consumer.c" $(pc --cflags --libs vorn)
needs_shared "$tmp/pc_shared" || fail "the pkg-config host does not use libvorn.so.1"
LD_LIBRARY_PATH=$root/usr/$libdir "$tmp/pc_shared"
# --static adds the C++ runtime, libm, threads and yyjson; the archive is asked
# for by its file name, since -lvorn finds the shared library first.
# shellcheck disable=SC2046
"$cc" "${flags[@]}" -o "$tmp/pc_static" "$consumer/consumer.c" \
  $(pc --static --cflags --libs vorn | sed 's/-lvorn /-l:libvorn.a /')
needs_shared "$tmp/pc_static" && fail "the pkg-config --static host still needs libvorn.so.1"
"$tmp/pc_static"

# CMake: a project in C alone, and the C++ example.
for project in "$consumer" "$example"; do
  out=$tmp/$(basename "$project")
  cmake -S "$project" -B "$out" --no-warn-unused-cli -DCMAKE_PREFIX_PATH="$root/usr" "${host_flags[@]}" >/dev/null
  cmake --build "$out" >/dev/null
done
needs_shared "$tmp/consumer/consumer_shared" || fail "vorn::vorn does not link libvorn.so.1"
needs_shared "$tmp/consumer/consumer_static" && fail "vorn::vorn_static links libvorn.so.1"
LD_LIBRARY_PATH=$root/usr/$libdir "$tmp/consumer/consumer_shared"
"$tmp/consumer/consumer_static"
LD_LIBRARY_PATH=$root/usr/$libdir "$tmp/cpp-host/cpp_host" >/dev/null
"$tmp/cpp-host/cpp_host_static" >/dev/null

# The same build under another prefix: CMake finds it from where it lies, and
# pkg-config is told the new prefix.
moved=$tmp/elsewhere/opt/vorn
cmake --install "$tmp/build" --prefix "$moved" >/dev/null
# shellcheck disable=SC2046
"$cc" "${flags[@]}" -o "$tmp/pc_moved" "$consumer/consumer.c" \
  $(PKG_CONFIG_PATH=$moved/$libdir/pkgconfig pkg-config --define-variable=prefix="$moved" --cflags --libs vorn)
LD_LIBRARY_PATH=$moved/$libdir "$tmp/pc_moved"
cmake -S "$consumer" -B "$tmp/moved" --no-warn-unused-cli -DCMAKE_PREFIX_PATH="$moved" "${host_flags[@]}" >/dev/null
cmake --build "$tmp/moved" >/dev/null
LD_LIBRARY_PATH=$moved/$libdir "$tmp/moved/consumer_shared"
"$tmp/moved/consumer_static"
echo "install: /usr/$libdir (DESTDIR) and a moved prefix: pkg-config and find_package, shared and static"
