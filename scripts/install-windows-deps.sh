#!/usr/bin/env bash
# Installs what cross-building Korvane for Windows and testing it under wine
# needs, skipping the packages that are already there. locales holds the
# source of the Turkish locale the tests compile for wine (localedef).
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine wine64 googletest cmake ninja-build
  locales
)

bash "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" "${packages[@]}"
