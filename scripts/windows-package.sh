#!/usr/bin/env bash
# The Windows package, from a Windows build with the window: the folder
# korvane-<version>-windows-x64 holding both programs (stripped), the help,
# the README, the licence, the notices of the libraries the static Qt
# brings, the bootloader catalogue with its licence and SOURCE.txt; the zip
# of that folder; and, beside the zip, the corresponding source. The version
# is the build's own, as the top-level project() gives it.
#
#   scripts/windows-package.sh stage BUILD DIST QT_PREFIX CATALOGUE
#       makes DIST/korvane-<version>-windows-x64, prints its path
#   scripts/windows-package.sh zip FOLDER
#       makes FOLDER.zip of it, prints the zip's path
#   scripts/windows-package.sh source FOLDER
#       puts the source beside the folder: korvane-<version>-source.tar.gz
#       (this tree as it stands) and korvane-<version>-windows-x64-source.txt
#       (SOURCE.txt: that archive, and the Debian source of Qt)
#   scripts/windows-package.sh check ZIP
#       fails unless the zip and what is beside it hold all of the above
#
# QT_PREFIX is the static Qt of scripts/build-qt-windows.sh: its stamp names
# the Debian source and the options, and the source lies in ../src beside
# it. CATALOGUE is the bootloader catalogue the Linux build assembled.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  echo "usage: scripts/windows-package.sh stage BUILD DIST QT_PREFIX CATALOGUE | zip FOLDER | source FOLDER | check ZIP" >&2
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

# The Debian source of the static Qt: the .dsc beside the unpacked tree.
qt_dsc() {
  local found
  found="$(find "$(dirname "$1")/src" -maxdepth 1 -name 'qt6-base_*.dsc' -type f)"
  [ "$(wc -l <<<"$found")" -eq 1 ] && [ -n "$found" ] || { echo "$1: no one qt6-base .dsc in ../src" >&2; exit 1; }
  echo "$found"
}

# The unpacked source tree of the static Qt.
qt_tree() {
  local found
  found="$(find "$(dirname "$1")/src" -mindepth 1 -maxdepth 1 -name 'qt6-base-*' -type d)"
  [ "$(wc -l <<<"$found")" -eq 1 ] && [ -n "$found" ] || { echo "$1: no one qt6-base source tree in ../src" >&2; exit 1; }
  echo "$found"
}

fail() {
  echo "$*" >&2
  exit 1
}

case "${1:-}" in
  stage)
    (($# == 5)) || usage
    build="$2"
    dist="$3"
    qt_prefix="$4"
    catalogue="$5"
    [ -f "$qt_prefix/korvane-qt.stamp" ] || fail "$qt_prefix: no korvane-qt.stamp"
    [ -f "$catalogue/index.tsv" ] || fail "$catalogue: no bootloader catalogue (index.tsv)"
    version="$(build_version "$build")"
    tree="$(qt_tree "$qt_prefix")"
    dsc="$(qt_dsc "$qt_prefix")"
    stage="$dist/korvane-$version-windows-x64"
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
    # What the static Qt brings, each under its own licence.
    python3 "$repo/scripts/windows-notices.py" "$tree" "$stage/THIRD-PARTY-NOTICES.txt"
    # The bootloader catalogue, found by korvane-cli.exe in "firmware"
    # beside itself, and the bootloaders' own licence.
    mkdir "$stage/firmware"
    cp -r "$catalogue/." "$stage/firmware/"
    sed 's/\r*$/\r/' "$repo/firmware/LICENSE" >"$stage/firmware/LICENSE.txt"
    # Which source this is, for SOURCE.txt and the text beside the zip.
    commit="$(git -C "$repo" rev-parse HEAD 2>/dev/null || echo "none (not a git checkout)")"
    if [ -n "$(git -C "$repo" status --porcelain --untracked-files=normal 2>/dev/null)" ]; then
      commit="$commit, with changes not committed (the archive holds them)"
    fi
    qt_name="$(sed -n 's/^Source: //p' "$dsc")"
    qt_version="$(sed -n 's/^Version: //p' "$dsc")"
    {
      title="The source of Korvane $version for Windows"
      printf '%s\n%s\n\n' "$title" "$(sed 's/./=/g' <<<"$title")"
      printf 'Korvane: korvane-%s-source.tar.gz, distributed beside\n' "$version"
      printf 'korvane-%s-windows-x64.zip, is the source tree this package was built\n' "$version"
      printf 'from, with the scripts that build it (scripts/windows.sh,\n'
      printf 'scripts/build-qt-windows.sh). Commit:\n  %s\n\n' "$commit"
      printf 'Qt: korvane.exe carries Qt built from the Debian source package\n'
      printf '%s, version %s, as "apt-get source %s=%s" fetches it from\n' "$qt_name" "$qt_version" "$qt_name" "$qt_version"
      printf "Debian's archive of every source version it has published,\n"
      printf 'built by scripts/build-qt-windows.sh as:\n  %s\n\n' "$(cat "$qt_prefix/korvane-qt.stamp")"
      printf 'Its files and their SHA-256 sums, from %s:\n' "$(basename "$dsc")"
      sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc"
    } | sed 's/\r*$/\r/' >"$stage/SOURCE.txt"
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
  source)
    (($# == 2)) || usage
    stage="${2%/}"
    [ -f "$stage/SOURCE.txt" ] || fail "$stage: no SOURCE.txt"
    name="$(basename "$stage")"
    version="${name#korvane-}"
    version="${version%-windows-x64}"
    dist="$(cd "$(dirname "$stage")" && pwd)"
    archive="$dist/korvane-$version-source.tar.gz"
    # The tree as it stands: what git tracks and what it would track,
    # never the builds, dist/ or other ignored files.
    list="$(mktemp)"
    if git -C "$repo" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
      (cd "$repo" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done | sort -z) >"$list"
    else
      (cd "$repo" && find . -mindepth 1 \( -name 'build*' -o -name dist -o -name .git \) -prune -o \
        \( -type f -o -type l \) -printf '%P\0' | sort -z) >"$list"
    fi
    tar -C "$repo" --null -T "$list" --transform "s,^,korvane-$version/," --owner=0 --group=0 -czf "$archive"
    rm -f "$list"
    cp "$stage/SOURCE.txt" "$dist/$name-source.txt"
    echo "$archive"
    ;;
  check)
    (($# == 2)) || usage
    zip_file="$2"
    [ -f "$zip_file" ] || fail "$zip_file: no such file"
    dist="$(cd "$(dirname "$zip_file")" && pwd)"
    name="$(basename "$zip_file" .zip)"
    version="${name#korvane-}"
    version="${version%-windows-x64}"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    unzip -q "$zip_file" -d "$work"
    top="$work/$name"
    missing=()
    for file in korvane.exe korvane-cli.exe Korvane.html README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt \
      SOURCE.txt firmware/index.tsv firmware/LICENSE.txt; do
      [ -s "$top/$file" ] || missing+=("$file")
    done
    compgen -G "$top/firmware/korvane-bootloader-*.hex" >/dev/null || missing+=("firmware/korvane-bootloader-*.hex")
    grep -q "MIT License" "$top/firmware/LICENSE.txt" 2>/dev/null || missing+=("the MIT licence in firmware/LICENSE.txt")
    grep -q "GNU GENERAL PUBLIC LICENSE" "$top/LICENSE.txt" 2>/dev/null || missing+=("the GPL in LICENSE.txt")
    # Each library the static Qt brings, with a licence text after its heading.
    libraries="zlib libpng FreeType HarfBuzz PCRE2 double-conversion"
    for library in $libraries; do
      awk -v lib="$library" -v all=" $libraries " '{ sub(/\r$/, "") }
        /^=+$/ && prev != "" && index(all, " " prev " ") { inside = prev == lib; text = 0 }
        inside && /^--- / { text = 1; next }
        inside && text && NF { lines++ }
        { prev = $0 }
        END { exit !(lines > 3) }' "$top/THIRD-PARTY-NOTICES.txt" 2>/dev/null ||
        missing+=("the notice of $library in THIRD-PARTY-NOTICES.txt")
    done
    # The README lists the folders and says where the source is.
    for text in "firmware\\" "firmware\\LICENSE.txt" "THIRD-PARTY-NOTICES.txt" "SOURCE.txt" \
      "korvane-$version-source.tar.gz"; do
      grep -qF "$text" "$top/README.txt" 2>/dev/null || missing+=("\"$text\" in README.txt")
    done
    ! grep -qE 'https?://[^ ]*example' "$top/README.txt" 2>/dev/null || missing+=("README.txt without a made-up address")
    grep -q "qt6-base, version " "$top/SOURCE.txt" 2>/dev/null || missing+=("the Debian Qt source in SOURCE.txt")
    # Beside the zip: the source tree and the same SOURCE.txt.
    archive="$dist/korvane-$version-source.tar.gz"
    tree_files="$(tar -tzf "$archive" 2>/dev/null || true)"
    if ! grep -qx "korvane-$version/firmware/bootloader.asm" <<<"$tree_files" ||
      ! grep -qx "korvane-$version/scripts/build-qt-windows.sh" <<<"$tree_files"; then
      missing+=("korvane-$version-source.tar.gz beside the zip, with the tree")
    fi
    cmp -s "$dist/$name-source.txt" "$top/SOURCE.txt" || missing+=("$name-source.txt beside the zip")
    ((${#missing[@]} == 0)) || fail "$(basename "$zip_file") lacks: $(printf '%s; ' "${missing[@]}")"
    echo "$(basename "$zip_file"): programs, help, licences, notices, firmware and source offer all there"
    ;;
  *) usage ;;
esac
