#!/usr/bin/env bash
# Installs what building and testing Korvane needs on Debian 12 / Ubuntu,
# skipping the packages that are already there.
set -euo pipefail

# The build and the sanitized build; the window and the font its tests lay
# out with; the simulated PIC for the firmware tests; setpriv for the
# unprivileged runs; the .deb and its checks (hardening-check is in
# devscripts); scripts/lint.sh; building the patched gpsim from Debian's
# source (scripts/build-gpsim.sh: dpkg-source unpacks it, its configure
# needs popt and readline).
packages=(
  cmake ninja-build g++ clang libclang-rt-dev
  libgtest-dev libgmock-dev
  qt6-base-dev fonts-dejavu-core
  gputils gpsim gpsim-dev libglib2.0-dev pkg-config
  util-linux python3
  desktop-file-utils appstream dpkg-dev devscripts file librsvg2-bin groff-base
  clang-format clang-tidy
  make patch libpopt-dev libreadline-dev
)

bash "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" "${packages[@]}"
