#!/usr/bin/env bash
# The zsh completion parses, offers every command that vorn --help lists, and
# names every option of vorn's help among its global options and every option
# of a command's help in that command's branch (or among the global ones).
#   check_completion_zsh.sh VORN_BIN COMPLETION
set -euo pipefail
bin=$1 completion=$2
# shellcheck source=help_words.sh
source "$(dirname "$0")/help_words.sh"
zsh -n "$completion" || { echo "zsh cannot parse $completion"; exit 1; }

# names TEXT OPTION: whether TEXT names the option (not a longer one).
names() { grep -qE -- "(^|[^a-zA-Z-])$2([^a-zA-Z-]|\$)" <<<"$1"; }
# block START: the lines of the completion from a line matching START to the
# first line that closes it (")" for an array, ";;" for a case branch).
block() { awk -v start="$1" -v end="$2" '$0 ~ start { on = 1 } on { print } on && $0 ~ end { exit }' "$completion"; }

missing=()
commands=$(help_commands "$bin")
listed=$(block '^commands=\\(' '^\\)$')
globals=$(block '^globals=\\(' '^\\)$')
for cmd in $commands; do
  grep -qF "'$cmd:" <<<"$listed" || missing+=("command $cmd")
done
options=$(help_options "$bin")
for opt in $options; do names "$globals" "$opt" || missing+=("option $opt"); done
for cmd in $commands; do
  branch=$(block "^      $cmd\\\\)" ';;')
  command_options=$(help_options "$bin" "$cmd")
  for opt in $command_options; do
    names "$branch" "$opt" || names "$globals" "$opt" || missing+=("option $opt of $cmd")
  done
done

if [ ${#missing[@]} -gt 0 ]; then
  printf 'the zsh completion lacks: %s\n' "${missing[@]}"
  exit 1
fi
echo "zsh completion: it parses, and every command and option of the help is named"
