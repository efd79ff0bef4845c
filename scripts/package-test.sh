#!/usr/bin/env bash
# The install test: builds the packages (scripts/package.sh), then installs
# them on a fresh Debian 12 chroot made by the fresh-machine tool, which
# clones the committed HEAD, and runs scripts/check-installed.sh there.
# Takes minutes; not part of the default test suite.
#   scripts/package-test.sh
# FRESH_MACHINE names the tool (default: ../shared/tools/fresh-machine beside the repo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${FRESH_MACHINE:-$root/../shared/tools/fresh-machine}
[ -x "$tool" ] || { echo "package-test: no fresh-machine tool at $tool (set FRESH_MACHINE)" >&2; exit 1; }
cd "$root"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "package-test: note: the chroot clones the committed HEAD; uncommitted changes are not in it" >&2
fi
bash scripts/package.sh
"$tool" --copy build-deb --run 'bash scripts/check-installed.sh /root/in' "$root"
