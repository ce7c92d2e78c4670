#!/usr/bin/env bash
# Builds the .deb from a built tree with cpack and unpacks it the way dpkg
# would install it, into SCRATCH/root. The other package checks read it there.
#
#   build_and_unpack.sh BUILD_DIR SCRATCH
set -euo pipefail
build="$1"
scratch="$2"

rm -rf "$scratch"
mkdir -p "$scratch/out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out"

debs=("$scratch"/out/*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
  echo "expected one .deb in $scratch/out, found: ${debs[*]}" >&2
  exit 1
fi
ln -s "$(basename "${debs[0]}")" "$scratch/out/korvane.deb"
dpkg-deb -x "${debs[0]}" "$scratch/root"
dpkg-deb -e "${debs[0]}" "$scratch/control"
echo "unpacked ${debs[0]} into $scratch/root"
