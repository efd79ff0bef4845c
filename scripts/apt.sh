# Sourced by the set-up scripts: Debian package installs that check first,
# and a private apt state that reads Debian 13 (trixie) from the machine's
# own archive.

# install_missing WHO PROBES: PROBES names an associative array of Debian
# packages, each with the command that proves it present. Installs the
# packages whose probe fails (as root); does nothing when none does.
install_missing() {
  local who=$1 pkg
  local -n probes=$2
  local missing=()
  for pkg in "${!probes[@]}"; do
    sh -c "${probes[$pkg]}" >/dev/null 2>&1 || missing+=("$pkg")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "$who: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# debian_archive: prints the address of the Debian archive the machine's apt
# sources name.
debian_archive() {
  local uri
  uri=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  if [ -z "$uri" ]; then
    uri=$(awk '$1=="deb"{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  fi
  [ -n "$uri" ] || { echo "no Debian archive address in the apt sources" >&2; return 1; }
  echo "$uri"
}

# trixie_apt DIR KIND: fills the array trixie_opts with apt-get options for a
# private state in DIR whose only source is trixie main on the archive the
# machine's apt sources name, for binary (KIND deb) or source (deb-src)
# packages, and updates it. The system's own sources and lists stay untouched.
trixie_apt() {
  local dir=$1 kind=$2 uri
  uri=$(debian_archive)
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
  echo "$kind $uri trixie main" >"$dir/trixie.list"
  trixie_opts=(-o "Dir::Etc::SourceList=$dir/trixie.list" -o Dir::Etc::SourceParts=/dev/null
               -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache")
  apt-get "${trixie_opts[@]}" update -q
}
