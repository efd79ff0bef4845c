# Sourced by the docs checks. help_commands BIN: the commands vorn --help lists.
# help_options BIN [COMMAND]: the long options (and -v style short ones) that
# the help of vorn or of one command lists.
help_commands() {
  "$1" --help | awk '/^Subcommands:$/ { on = 1; next } on && NF { print $1 }'
}
help_options() {
  local bin=$1
  shift
  "$bin" "$@" --help | grep -oE '^  (-[a-zA-Z],)?--[a-z][a-z-]*' | tr ',' '\n' | sed 's/^ *//'
}
