#!/usr/bin/env bash
# Compares the functions a shared library exports with the expected list: an
# ELF library's defined dynamic symbols (nm -D), a Windows DLL's export table
# (objdump -p).
#   check_exports.sh LIBRARY EXPECTED      (NM, OBJDUMP name the tools)
set -euo pipefail
lib=$1 expected=$2
case $lib in
  *.dll)
    # objdump on its own line, so its failure fails the check.
    table=$("${OBJDUMP:-objdump}" -p "$lib")
    actual=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && /^\t\[ *[0-9]+\]/ {print $NF; next} t {exit}' \
      <<<"$table" | sort -u) ;;
  *)
    symbols=$("${NM:-nm}" -D --defined-only "$lib")
    actual=$(awk '{print $NF}' <<<"$symbols" | sed 's/@.*//' | sort -u) ;;
esac
want=$(sort -u "$expected")
if [ "$actual" != "$want" ]; then
  echo "exported symbols differ from $expected:"
  diff <(echo "$want") <(echo "$actual") || true
  exit 1
fi
echo "exports: $(echo "$actual" | wc -l) functions, as expected"
