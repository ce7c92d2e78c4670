#!/usr/bin/env bash
# Builds Korvane for 64-bit Windows and packs it: korvane.exe (the window,
# with a static Qt) and korvane-cli.exe, both needing no DLLs of their own,
# then, under wine, runs the window's test program and the window itself
# against the virtual PIC (also in a Turkish locale, in a folder with
# Turkish letters) and checks what it programmed, and writes
# dist/korvane-<version>-windows-x64.zip with, beside it, the source it was
# built from (scripts/windows-package.sh), and checks that both hold what
# README.txt promises.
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
cmake --build "$win_build" --target korvane korvane-cli window_file_choice_test code_page_probe -- -j2

# The bootloader catalogue, assembled by the Linux build (gpasm is a Linux
# program); korvane-cli.exe finds it in "firmware" beside itself.
bash scripts/configure.sh >/dev/null
if ! cmake --build build --target korvane_bootloader_catalogue -- -j2; then
  echo "the Linux build could not assemble the bootloader catalogue (gpasm, package gputils)" >&2
  exit 1
fi

# The package's folder, named with the build's version: the programs, the
# help, the README, the licences and notices, the catalogue, SOURCE.txt.
dist="$repo/dist"
stage="$(bash scripts/windows-package.sh stage "$win_build" "$dist" "$qt_prefix" "$repo/build/share/korvane/firmware")"
bash scripts/windows-imports-check.sh "$stage/korvane.exe" "$stage/korvane-cli.exe"
# Both carry their icon, the version and the copyright.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win_build/CMakeCache.txt")"
python3 scripts/windows-resources-check.py "$version" "$stage/korvane.exe" "$stage/korvane-cli.exe"
# And the manifest that lets them use paths longer than MAX_PATH where
# Windows allows it (packaging/windows/korvane.manifest, kept as text).
for exe in "$stage/korvane.exe" "$stage/korvane-cli.exe"; do
  if ! grep -aq '<longPathAware[^<]*>true</longPathAware>' "$exe"; then
    echo "$(basename "$exe") carries no manifest with longPathAware" >&2
    exit 1
  fi
done
echo "korvane.exe and korvane-cli.exe: manifest with longPathAware"

if ((run)); then
  # Runs its arguments under wine in a throw-away prefix of their own.
  in_own_prefix() (
    WINEPREFIX="$(mktemp -d /tmp/korvane-wine.XXXXXX)"
    export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
    wineboot -i >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1 || true
    "$@"
  )
  # The window's Choose file command with the paths the Windows file dialog
  # returns.
  in_own_prefix ctest --test-dir "$win_build" --output-on-failure --no-tests=error -R '^windows\.window_file_choice_test$'
  # The port list with a port entered into the system's list of serial
  # ports (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM).
  cmake --build "$win_build" --target window_port_list_test console_probe -- -j2
  in_own_prefix ctest --test-dir "$win_build" --output-on-failure --no-tests=error -R '^windows\.window_port_list_test$'
  # korvane.exe --version into a pipe, a file and the console it was started
  # from.
  in_own_prefix ctest --test-dir "$win_build" --output-on-failure --no-tests=error -R '^windows\.korvane_version$'
  # The virtual target and the image check are Linux programs.
  bash scripts/configure.sh >/dev/null
  cmake --build build --target korvane-target korvane-image-check -- -j2
  bash scripts/windows-wine-run.sh "$stage/korvane.exe" "$dist/korvane-windows.png"
  # The same window in a Turkish locale (code page 1254), started in a folder
  # with Turkish letters and in a Cyrillic one: F2 with a typed path, F4,
  # F10, started again, F4, F10.
  probe="$(find "$win_build" -name code_page_probe.exe -type f -not -path '*/CMakeFiles/*' | head -n1)"
  bash scripts/windows-wine-turkish-run.sh "$stage/korvane.exe" "$probe" "$dist/korvane-windows-turkish-failure.png"
fi

zip_file="$(bash scripts/windows-package.sh zip "$stage")"
# The corresponding source beside the zip, then the check that the zip and
# its neighbours hold everything README.txt promises.
source_archive="$(bash scripts/windows-package.sh source "$stage")"
bash scripts/windows-package.sh check "$zip_file"
echo "packed $zip_file ($(du -k "$zip_file" | cut -f1) KiB):"
unzip -l "$zip_file"
echo "source beside it: $source_archive ($(du -k "$source_archive" | cut -f1) KiB), $(basename "$stage")-source.txt"
