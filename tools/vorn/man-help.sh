#!/bin/sh
# Presents vorn's help to help2man as one text: the main help, then each
# command's own help under a heading of its own. vorn(1) is made from the same
# words as --help, so the two cannot drift apart.
#   man-help.sh VORN_BIN --help | --version
set -eu
bin=$1
shift
if [ "${1:-}" = --version ]; then exec "$bin" --version; fi
"$bin" --help | sed '1d; s/^Subcommands:$/Commands:/'
for cmd in $("$bin" --help | awk '/^Subcommands:$/ { on = 1; next } on && NF { print $1 }'); do
  echo
  "$bin" "$cmd" --help | awk '
    NR == 1 { about = $0; next }
    /^Usage: / { sub(/^Usage: /, ""); print "Command " $0 ":"; print "  " about; print ""; next }
    /^(Positionals|Options):$/ || !NF { next }
    { print }'
done
