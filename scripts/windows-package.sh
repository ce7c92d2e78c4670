#!/usr/bin/env bash
# The Windows package, from a Windows build with the window: the folder
# korvane-<version>-windows-x64 holding both programs (stripped), the help,
# the README and the licence, and the zip of that folder. The version is the build's
# own, as the top-level project() gives it.
#
#   scripts/windows-package.sh stage BUILD DIST   makes DIST/korvane-<version>-windows-x64, prints its path
#   scripts/windows-package.sh zip FOLDER         makes FOLDER.zip of it, prints the zip's path
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  echo "usage: scripts/windows-package.sh stage BUILD DIST | zip FOLDER" >&2
  exit 2
}

# The one file of that name the build made.
built() {
  local found
  found="$(find "$1" -name "$2" -type f -not -path '*/CMakeFiles/*')"
  [ "$(wc -l <<<"$found")" -eq 1 ] && [ -n "$found" ] || { echo "$2: not one file in $1" >&2; exit 1; }
  echo "$found"
}

# The project's version as the build was configured with it.
build_version() {
  local version
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt" 2>/dev/null || true)"
  [ -n "$version" ] || { echo "$1: no project version in CMakeCache.txt" >&2; exit 1; }
  echo "$version"
}

case "${1:-}" in
  stage)
    (($# == 3)) || usage
    build="$2"
    dist="$3"
    stage="$dist/korvane-$(build_version "$build")-windows-x64"
    rm -rf "$stage"
    mkdir -p "$stage"
    for exe in korvane.exe korvane-cli.exe; do
      x86_64-w64-mingw32-strip -o "$stage/$exe" "$(built "$build" "$exe")"
    done
    # The help is looked up beside the program; it is one self-contained page.
    cp "$repo/docs/Korvane.html" "$stage/"
    # The README as the build configured it with the version. Notepad before
    # Windows 10 shows LF-only text as one line.
    sed 's/\r*$/\r/' "$(built "$build/packaging/windows" README.txt)" >"$stage/README.txt"
    sed 's/\r*$/\r/' "$repo/LICENSE" >"$stage/LICENSE.txt"
    # The bootloader catalogue (firmware/) joins the folder here once it exists.
    echo "$stage"
    ;;
  zip)
    (($# == 2)) || usage
    stage="${2%/}"
    [ -d "$stage" ] || { echo "$stage: no such folder" >&2; exit 1; }
    zip_file="$(cd "$(dirname "$stage")" && pwd)/$(basename "$stage").zip"
    rm -f "$zip_file"
    (cd "$(dirname "$stage")" && zip -q -r -9 "$zip_file" "$(basename "$stage")")
    echo "$zip_file"
    ;;
  *) usage ;;
esac
