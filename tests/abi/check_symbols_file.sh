#!/usr/bin/env bash
# The Debian symbols file of libvorn1 lists exactly the exported functions.
#   check_symbols_file.sh EXPORTS SYMBOLS
set -euo pipefail
exports=$1 symbols=$2
head -n 1 "$symbols" | grep -qx 'libvorn.so.1 libvorn1 #MINVER#' || { echo "$symbols: wrong first line"; exit 1; }
if ! diff <(sort -u "$exports") <(sed -n 's/^ \([A-Za-z0-9_]*\)@Base [0-9.]*$/\1/p' "$symbols" | sort -u); then
  echo "$symbols does not list exactly the functions of $exports"
  exit 1
fi
echo "symbols file: $(grep -c '@Base' "$symbols") functions, as exported"
