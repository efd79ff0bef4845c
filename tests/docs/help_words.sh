# Sourced by the docs checks. help_commands BIN: the commands vorn --help lists.
# help_options BIN [COMMAND]: the long options (and -v style short ones) that
# the help of vorn or of one command lists. Each fails, with a line on
# standard error, when the help fails or lists none, so a check cannot pass
# on a program that shows no help; callers take the words into a variable
# first (under set -e a failed assignment stops the check).
help_text() {
  local out
  if ! out=$("$@" --help); then
    echo "$* --help failed" >&2
    return 1
  fi
  printf '%s\n' "$out"
}
help_commands() {
  local words
  words=$(help_text "$1" | awk '/^Subcommands:$/ { on = 1; next } on && NF { print $1 }') || return 1
  if [ -z "$words" ]; then
    echo "$1 --help lists no commands" >&2
    return 1
  fi
  printf '%s\n' "$words"
}
help_options() {
  local words
  words=$(help_text "$@" | grep -oE '^  (-[a-zA-Z],)?--[a-z][a-z-]*' | tr ',' '\n' | sed 's/^ *//') || true
  if [ -z "$words" ]; then
    echo "$* --help lists no options" >&2
    return 1
  fi
  printf '%s\n' "$words"
}
