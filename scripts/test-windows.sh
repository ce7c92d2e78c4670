#!/usr/bin/env bash
# Cross-builds the core, the settings file and korvane-cli for 64-bit
# Windows with MinGW-w64 and runs their tests under wine: the core's and the
# settings file's own tests, the serial port on a COM port mapped to a
# pseudo-terminal, and korvane-cli.exe against the Linux korvane-target.
# Builds the Linux programs the tests talk to in build/ (or takes them from
# the Linux build given as KORVANE_LINUX_BUILD). Each run has a wine prefix
# of its own, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-windows-deps.sh
jobs=$(nproc)
linux_build=${KORVANE_LINUX_BUILD:-$PWD/build}

if [ -z "${KORVANE_LINUX_BUILD:-}" ]; then
  bash scripts/install-deps.sh
  bash scripts/configure.sh >/dev/null
  cmake --build build -j"$jobs" --target korvane-target korvane-image-check korvane-pty-loopback
fi

WINEPREFIX=$(mktemp -d /tmp/korvane-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wineserver -w >/dev/null 2>&1 || true

cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON -DKORVANE_GUI=OFF \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKORVANE_LINUX_BUILD="$linux_build"
cmake --build build-windows -j"$jobs"
ctest --test-dir build-windows --output-on-failure -j"$jobs" --timeout 600
