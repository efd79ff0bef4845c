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
  # The footer (notes and examples, after the options) keeps its paragraphs,
  # and each example is a paragraph of its own with single spaces: help2man
  # would join the lines, read a wide gap as an option's description, and
  # take "Examples:" for a section of the page.
  "$bin" "$cmd" --help | awk '
    NR == 1 { about = $0; next }
    /^Usage: / { sub(/^Usage: /, ""); print "Command " $0 ":"; print "  " about; print ""; next }
    /^(Positionals|Options):$/ { next }
    !NF { if (footer) print; next }
    /^[^ ]/ && !footer { footer = 1; print "" }
    footer && /^Examples:$/ { print "For example:"; print ""; next }
    footer && /^  / { sub(/^  /, ""); gsub(/  +/, " "); print "  " $0; print ""; next }
    { print }'
done
