#!/usr/bin/env bash
# Builds Korvane for 64-bit Windows and packs it: korvane.exe (the window,
# with a static Qt) and korvane-cli.exe, both needing no DLLs of their own,
# then, under wine, runs the window's test program and the window itself
# against the virtual PIC and checks what it programmed, and writes
# dist/korvane-windows-x64.zip.
#
#   bash scripts/windows.sh [--no-run]     from the repository root, as root or with sudo
#
# The first run builds Qt for Windows from Debian's source into a cache
# folder (13 to 90 min with 2 jobs, see scripts/build-qt-windows.sh); later
# runs reuse it. --no-run leaves out both runs under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

run=1
while (($#)); do
  case "$1" in
    --no-run) run=0; shift ;;
    *) echo "usage: scripts/windows.sh [--no-run]" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh
bash scripts/install-qt-windows-deps.sh
qt_prefix="$(bash scripts/build-qt-windows.sh)"

# The programs for Windows and, of the tests, only the window's own (this Qt
# has no test library: it is a GoogleTest program on Qt's offscreen platform).
win_build="${WINDOWS_BUILD_DIR:-$repo/build-windows-gui}"
cmake -S . -B "$win_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_WERROR=ON -DBUILD_TESTING=ON \
  -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" >/dev/null
cmake --build "$win_build" --target korvane korvane-cli window_file_choice_test -- -j2
built() {
  local found
  found="$(find "$win_build" -name "$1" -type f -not -path '*/CMakeFiles/*')"
  [ "$(wc -l <<<"$found")" -eq 1 ] && [ -n "$found" ] || { echo "$1: not one file in $win_build" >&2; exit 1; }
  echo "$found"
}

dist="$repo/dist"
stage="$dist/korvane-windows-x64"
rm -rf "$stage"
mkdir -p "$stage"
for exe in korvane.exe korvane-cli.exe; do
  x86_64-w64-mingw32-strip -o "$stage/$exe" "$(built "$exe")"
done
bash scripts/windows-imports-check.sh "$stage/korvane.exe" "$stage/korvane-cli.exe"

# The help is looked up beside the program; it is one self-contained page.
cp docs/Korvane.html "$stage/"
# Notepad before Windows 10 shows LF-only text as one line.
sed 's/\r*$/\r/' packaging/windows/README.txt >"$stage/README.txt"

if ((run)); then
  # The window's Choose file command with the paths the Windows file dialog
  # returns, under wine in a prefix of its own.
  (
    WINEPREFIX="$(mktemp -d /tmp/korvane-wine.XXXXXX)"
    export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
    wineboot -i >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1 || true
    ctest --test-dir "$win_build" --output-on-failure --no-tests=error -R '^windows\.window_file_choice_test$'
  )
  # The virtual target and the image check are Linux programs.
  bash scripts/configure.sh >/dev/null
  cmake --build build --target korvane-target korvane-image-check -- -j2
  bash scripts/windows-wine-run.sh "$stage/korvane.exe" "$dist/korvane-windows.png"
fi

zip_file="$dist/korvane-windows-x64.zip"
rm -f "$zip_file"
(cd "$dist" && zip -q -r -9 "$zip_file" "$(basename "$stage")")
echo "packed $zip_file ($(du -k "$zip_file" | cut -f1) KiB):"
unzip -l "$zip_file"
