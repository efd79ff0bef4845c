#!/usr/bin/env bash
# vorn(1) names every command and option of vorn --help and of each command's
# --help, and every exit status the tool defines.
#   check_manpage.sh VORN_BIN PAGE EXIT_STATUS_H
set -euo pipefail
bin=$1 page=$2 exit_status_h=$3
# shellcheck source=help_words.sh
source "$(dirname "$0")/help_words.sh"
# The page's text with roff's escapes for '-' and fonts taken out.
text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\f([A-Z][A-Z]//g' -e 's/\\,//g; s/\\\///g' "$page")
missing=()
has() { grep -qF -- "$1" <<<"$text" || missing+=("$2"); }
commands=$(help_commands "$bin")
for cmd in $commands; do
  has "Command vorn $cmd " "command $cmd"
  options=$(help_options "$bin" "$cmd")
  for opt in $options; do has "$opt" "option $opt of $cmd"; done
done
options=$(help_options "$bin")
for opt in $options; do has "$opt" "option $opt"; done
for section in "ACCOUNT SETTINGS" "EXIT STATUS" ENVIRONMENT FILES "SEE ALSO"; do
  grep -qxE "\.SH \"?$section\"?" <<<"$text" || missing+=("section $section")
done
has VORN_API_KEY "VORN_API_KEY"
has NO_COLOR "NO_COLOR"
exits=$(sed -n 's/.*kExit[A-Za-z]* = \([0-9]*\).*/\1/p' "$exit_status_h")
[ -n "$exits" ] || missing+=("the exit statuses of $exit_status_h")
statuses=$(sed -n '/^.SH "EXIT STATUS"/,/^.SH/p' <<<"$text")
for n in $exits; do grep -qx "\.B $n" <<<"$statuses" || missing+=("exit status $n"); done
if [ ${#missing[@]} -gt 0 ]; then
  printf 'vorn(1) lacks: %s\n' "${missing[@]}"
  exit 1
fi
echo "vorn(1): every command, option and exit status of the help is there"
