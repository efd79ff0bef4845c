#!/usr/bin/env bash
# Builds the plug-in and the vorn tool optimised (build-bench/ by default),
# times vorn against the HTTPS stand-in behind the delaying relay and measures
# the peak memory of its largest listing (run.py); or, with "get" first, times
# vorn get of a 200 MiB file beside curl -o of the same URL (get.py).
# Extra arguments go to the script, e.g. --runs 9 or --delay-ms 50.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VORN_BENCH_DIR:-$root/build-bench}
jobs=$(nproc 2>/dev/null || echo 2)
chosen=""
if [ "${1:-}" = get ]; then
  chosen="get "
  shift
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_SANITIZE=OFF -DVORN_BUILD_TESTS=OFF \
  -DVORN_BUILD_BENCH=ON -DVORN_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target vorn vorn_cli vorn_heap_preload >/dev/null

model=$(lscpu 2>/dev/null | sed -n 's/^Model name:[[:space:]]*//p' | head -n 1)
echo "machine: ${model:-unknown CPU}, $(nproc) CPUs; $(${CXX:-c++} --version | head -n 1); $(curl --version | head -n 1 | cut -d' ' -f1-2,4-5)"
echo "command: bash bench/net/run.sh $chosen$*"
if [ -n "$chosen" ]; then
  exec python3 "$root/bench/net/get.py" --vorn "$build/vorn" --plugin "$build/libvorn.so" "$@"
fi
exec python3 "$root/bench/net/run.py" --vorn "$build/vorn" --plugin "$build/libvorn.so" \
  --heap-preload "$build/bench/libvorn_heap_preload.so" "$@"
