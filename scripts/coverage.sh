#!/usr/bin/env bash
# Builds the library and the whole test suite instrumented for coverage (no
# sanitizers), runs the tests and prints gcovr's line and branch figures for
# src/. The fuzz smoke run (its own clang build) and the ThreadSanitizer
# programs (a separate, uninstrumented build of the library) are left out.
#   scripts/coverage.sh [build folder]   (default build-coverage)
# Writes build-coverage/coverage.txt and coverage.html as well. Fails when a
# test fails or when src/ falls below 99.1 % of its lines or 92.5 % of its
# branches.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-coverage}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_COVERAGE=ON -DVORN_SANITIZE=OFF \
  -DVORN_WERROR=ON -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
find "$build" -name '*.gcda' -delete
# A failing test still leaves its coverage; the report follows, and the exit
# status tells.
tests=0
ctest --test-dir "$build" -j "$jobs" -E '^(fuzz_smoke|tsan_.*|abi_install)$' >"$build/ctest.log" 2>&1 || tests=$?
grep -E 'tests passed|FAILED|Failed' "$build/ctest.log" || true
cd "$root"
common=(--root "$root" --filter "$root/src/" --object-directory "$build"
        --exclude-unreachable-branches --exclude-throw-branches)
gcovr "${common[@]}" --txt "$build/coverage.txt" --html-details "$build/coverage.html" \
  --json-summary "$build/coverage-summary.json" >/dev/null
gcovr "${common[@]}" --branches --txt "$build/coverage-branches.txt" >/dev/null
cat "$build/coverage.txt"
echo
grep -E '^TOTAL' "$build/coverage-branches.txt" | sed 's/^TOTAL/BRANCHES/'
floor=0
python3 - "$build/coverage-summary.json" <<'PY' || floor=$?
import json
import sys

LINES_FLOOR, BRANCHES_FLOOR = 99.1, 92.5
s = json.load(open(sys.argv[1]))
lines = 100.0 * s["line_covered"] / max(s["line_total"], 1)
branches = 100.0 * s["branch_covered"] / max(s["branch_total"], 1)
print("src/: lines %.1f %% (%d of %d), branches %.1f %% (%d of %d)" % (
    lines, s["line_covered"], s["line_total"], branches, s["branch_covered"], s["branch_total"]))
# Judged as printed, to one decimal.
low = [what for what, value, least in (("lines", lines, LINES_FLOOR), ("branches", branches, BRANCHES_FLOOR))
       if round(value, 1) < least]
if low:
    print("coverage of src/ fell below %.1f %% of lines or %.1f %% of branches: %s" % (
        LINES_FLOOR, BRANCHES_FLOOR, ", ".join(low)))
    sys.exit(1)
PY
[ "$tests" -eq 0 ] || exit "$tests"
exit "$floor"
