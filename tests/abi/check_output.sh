#!/usr/bin/env bash
# Runs a program and passes when it exits with status 0 and its standard
# output matches an extended regular expression (ctest's own
# PASS_REGULAR_EXPRESSION would pass a program that failed).
#   check_output.sh REGEX PROGRAM [ARGUMENT...]
set -uo pipefail
regex=$1
shift
out=$("$@")
status=$?
if [ "$status" -ne 0 ]; then
  printf '%s\n%s exited with status %d\n' "$out" "$1" "$status"
  exit 1
fi
if ! grep -Eq -- "$regex" <<<"$out"; then
  printf '%s\nthe output of %s does not match %s\n' "$out" "$1" "$regex"
  exit 1
fi
printf '%s\n' "$out"
