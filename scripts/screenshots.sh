#!/usr/bin/env bash
# Renders the main window offscreen and writes PNG screenshots: at start,
# while a run searches and writes, after it, the message box, the error
# report and the help window. The one of a run writing is also copied to
# docs/korvane-window.png, the README's picture.
#
#   scripts/screenshots.sh [OUTPUT_DIR]      (default: build/screenshots)
#
# BUILD_DIR selects the build tree (default: build beside this script's
# repository); it is configured when missing.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
out="${1:-$build/screenshots}"

if [[ ! -f "$build/build.ninja" ]]; then
  bash "$repo/scripts/configure.sh" "$build"
fi
cmake --build "$build" --target window_screenshots -- -j2
QT_QPA_PLATFORM=offscreen "$build/tests/ui/window_screenshots" "$out"
cp "$out/korvane-writing.png" "$repo/docs/korvane-window.png"
echo "wrote $repo/docs/korvane-window.png"
