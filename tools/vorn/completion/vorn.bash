# bash completion for vorn                                    -*- shell-script -*-
# Commands, options, folders, and files where a command takes one. Plain bash:
# it needs no helper from the bash-completion package.

_vorn() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local commands="validate ls info stream get add rm demo login logout help version"
  local global="-h --help --version --plugin --settings --api-key-file --api-key --host --cacert --timeout --json --verbose -v
    --no-retry"
  local add_options="--full-season --season --episode --keep-instant-only --wait --wait-timeout --yes"
  local get_options="-o --output --continue --force"
  local takes_value="--plugin --settings --api-key-file --api-key --host --cacert --timeout --season --episode
    --wait-timeout -o --output"

  case $prev in
    --plugin) _vorn_files '*.so*'; return ;;
    --settings | --cacert | --api-key-file | -o | --output) _vorn_files; return ;;
    --api-key | --host | --timeout | --season | --episode | --wait-timeout) COMPREPLY=(); return ;;
  esac

  # The command is the first word that is neither an option nor an option's value.
  local cmd="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case " $takes_value " in *" ${COMP_WORDS[i]} "*) ((i++)); continue ;; esac
    case ${COMP_WORDS[i]} in -*) ;; *) cmd=${COMP_WORDS[i]}; break ;; esac
  done

  if [[ $cur == -* ]]; then
    local options=$global
    case $cmd in
      add) options="$options $add_options" ;;
      get) options="$options $get_options" ;;
      rm) options="$options --yes" ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  case $cmd in
    "" | help) mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur") ;;
    ls) mapfile -t COMPREPLY < <(compgen -W "torrents downloads" -- "$cur") ;;
    add) _vorn_files '*.torrent' ;;  # or a magnet link / URL, typed or pasted
    *) COMPREPLY=() ;;
  esac
}

# _vorn_files [GLOB]: files (those matching GLOB, when given) and folders.
_vorn_files() {
  local IFS=$'\n'
  if [ $# -gt 0 ]; then
    mapfile -t COMPREPLY < <(compgen -f -X "!$1" -- "$cur"; compgen -d -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
  compopt -o filenames 2>/dev/null
  return 0
}

complete -F _vorn vorn
