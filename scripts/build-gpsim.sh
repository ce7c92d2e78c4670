#!/usr/bin/env bash
# Builds gpsim from Debian's own source with the patches in
# tools/gpsim/patches/ (applied in name order), once, into a cache folder
# outside the repository; later runs find its stamp and do nothing.
#
# The source is Debian's gpsim at the version of the installed package
# (the firmware tests' link module is built against its gpsim-dev headers
# and loaded into this build). It is fetched with a private apt state: a
# deb-src list made from the machine's apt sources, its own index and
# cache, so the system's apt setup is never changed.
#
#   scripts/build-gpsim.sh        prints the gpsim program's path (what it does goes to stderr)
#
# KORVANE_GPSIM_CACHE   the cache folder (default: $XDG_CACHE_HOME/korvane/gpsim)
# KORVANE_GPSIM_JOBS    parallel build jobs (default: the number of CPUs, at most 8)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${KORVANE_GPSIM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane/gpsim}"
cpus="$(nproc)"
jobs="${KORVANE_GPSIM_JOBS:-$((cpus < 8 ? cpus : 8))}"
prefix="$cache/prefix"
stamp="$prefix/korvane-gpsim.stamp"
patches="$repo/tools/gpsim/patches"

# The source version (a binary-only rebuild's "+bN" is not in the archive's sources).
version="$(dpkg-query -W -f='${source:Version}' gpsim 2>/dev/null || true)"
if [ -z "$version" ]; then
  echo "gpsim is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# No GUI: the tests run gpsim headless.
options=(--disable-gui --enable-static=no)
shopt -s nullglob
patch_files=("$patches"/*.patch)
shopt -u nullglob
# The stamp names the patches by name and content.
patch_sum="$(for p in "${patch_files[@]}"; do basename "$p"; cat "$p"; done | sha256sum | cut -d' ' -f1)"
want_stamp="gpsim $version; patches $patch_sum; ${options[*]}"

mkdir -p "$cache"
# Appending: a lock file is never emptied, whatever it turns out to be.
exec 9>>"$cache/lock"
flock 9

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want_stamp" ]; then
  echo "patched gpsim already built" >&2
  echo "$prefix/bin/gpsim"
  exit 0
fi

# --- the source -------------------------------------------------------------
upstream="${version#*:}"
upstream="${upstream%-*}"
pristine="$cache/src/gpsim-${upstream}"
if [ ! -f "$pristine/.korvane-unpacked" ] || [ "$(cat "$pristine/.korvane-unpacked")" != "$version" ]; then
  bash "$repo/scripts/fetch-debian-source.sh" "$cache/src" gpsim "$version"
  echo "$version" >"$pristine/.korvane-unpacked"
fi

# --- patch, configure and build ---------------------------------------------
# A fresh copy of the unpacked source (Debian's own patches applied) takes ours.
build="$cache/build"
rm -rf "$build" "$prefix"
cp -a "$pristine" "$build"
for p in "${patch_files[@]}"; do
  echo "applying $(basename "$p")" >&2
  patch -d "$build" -p1 --quiet --forward <"$p" >&2
done
log="$cache/build.log"
echo "building gpsim in $build with $jobs jobs (log: $log)" >&2
start=$(date +%s)
(
  cd "$build"
  ./configure --prefix="$prefix" "${options[@]}"
  nice -n 19 make -j"$jobs"
  make install
) >"$log" 2>&1 || { echo "the gpsim build failed; the end of $log:" >&2; tail -n 40 "$log" >&2; exit 1; }
echo "$want_stamp" >"$stamp"
rm -rf "$build"
took=$(($(date +%s) - start))
echo "patched gpsim built in $((took / 60)) min $((took % 60)) s" >&2
echo "$prefix/bin/gpsim"
