#!/usr/bin/env bash
# The bash completion offers every command and option that vorn --help and each
# command's --help list, the folders of ls, and files where an option takes one.
#   check_completion.sh VORN_BIN COMPLETION
set -euo pipefail
bin=$1 completion=$2
# shellcheck source=help_words.sh
source "$(dirname "$0")/help_words.sh"
# shellcheck disable=SC1090
source "$completion"

# complete_line WORDS...: what the completion offers for the last word.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _vorn
  printf '%s\n' "${COMPREPLY[@]}"
}
missing=()
expect() {  # expect WORD OFFERED WHAT
  grep -qxF -- "$1" <<<"$2" || missing+=("$3")
}

commands=$(help_commands "$bin")
options=$(help_options "$bin")
offered=$(complete_line vorn "")
for cmd in $commands; do expect "$cmd" "$offered" "command $cmd"; done
offered=$(complete_line vorn -)
for opt in $options; do expect "$opt" "$offered" "option $opt"; done
for cmd in $commands; do
  offered=$(complete_line vorn --json "$cmd" -)
  command_options=$(help_options "$bin" "$cmd")
  for opt in $command_options; do expect "$opt" "$offered" "option $opt of $cmd"; done
done
offered=$(complete_line vorn --api-key KEY ls t)
expect torrents "$offered" "the torrents folder after an option's value"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch show.torrent notes.txt settings.json
offered=$(complete_line vorn add --yes "")
expect show.torrent "$offered" "a .torrent file for add"
grep -qxF notes.txt <<<"$offered" && missing+=("add offers only .torrent files, not notes.txt")
offered=$(complete_line vorn --settings s)
expect settings.json "$offered" "a settings file"

if [ ${#missing[@]} -gt 0 ]; then
  printf 'the completion lacks: %s\n' "${missing[@]}"
  exit 1
fi
echo "completion: every command and option of the help is offered"
