#!/usr/bin/env bash
# Installs what is missing, builds the patched gpsim, builds with warnings
# as errors and runs every test (the firmware tests in the patched gpsim,
# then again in Debian's); then builds again with clang's address and undefined-behaviour
# sanitizers and runs every test once more.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# Before the Linux build is configured, so that it also checks the Windows
# package's DLL check with the MinGW-w64 tools.
bash scripts/install-windows-deps.sh
jobs=$(nproc)
# gpsim built from Debian's source with the project's patches
# (tools/gpsim/patches), into a cache: the first build takes about a minute
# on two cores, later runs reuse it. The suite probes it (label gpsim) and
# runs the firmware tests in it.
bash scripts/build-gpsim.sh >/dev/null

bash scripts/configure.sh
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
# The firmware tests once more, the simulated PIC running in Debian's own
# gpsim: the classic chips must behave there as in the patched one.
KORVANE_GPSIM=gpsim ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300 -L '^firmware'
# The layout and the names of every .cpp and .h (clang-format, clang-tidy).
bash scripts/lint.sh

CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKORVANE_WERROR=ON -DKORVANE_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600

# The Windows build of the core and korvane-cli, tested under wine; it takes
# the Linux programs it talks to from build/.
KORVANE_LINUX_BUILD=$PWD/build bash scripts/test-windows.sh
