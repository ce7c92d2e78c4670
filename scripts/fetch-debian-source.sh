#!/usr/bin/env bash
# Fetches Debian's source package PACKAGE at VERSION into FOLDER (made anew)
# with a private apt state: a deb-src list made from the machine's apt
# sources, its own index and cache beside FOLDER, so the system's apt setup
# is never changed. What it does goes to stderr.
#
#   scripts/fetch-debian-source.sh FOLDER PACKAGE VERSION
set -euo pipefail
(($# == 3)) || { echo "usage: $0 FOLDER PACKAGE VERSION" >&2; exit 2; }
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
folder="$1" package="$2" version="$3"

apt_dir="$(dirname "$folder")/apt"
rm -rf "$apt_dir" "$folder"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" \
         "$apt_dir/cache/archives/partial" "$folder"
: >"$apt_dir/sources.list"
shopt -s nullglob
python3 "$repo/scripts/deb-src-entries.py" /etc/apt/sources.list \
  /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list \
  >"$apt_dir/sources.list.d/deb-src.sources"
shopt -u nullglob
apt_opts=(
  -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
)
# The private folders live in a home that apt's download user may not
# reach; downloading as the caller is what apt would fall back to anyway.
[ "$(id -u)" -eq 0 ] && apt_opts+=(-o "APT::Sandbox::User=root")
echo "fetching the source of $package $version" >&2
apt-get "${apt_opts[@]}" -qq update >&2
(cd "$folder" && apt-get "${apt_opts[@]}" -q source "$package=$version") >&2
rm -rf "$apt_dir"
