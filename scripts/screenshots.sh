#!/usr/bin/env bash
# Renders the main window offscreen and writes PNG screenshots: at start,
# while a run searches and writes, after it, the message box, the error
# report and the help window. The one of a run writing is the README's
# picture, docs/korvane-window.png: the script says whether the picture
# there differs from it, and copies it there.
#
#   scripts/screenshots.sh [--check] [OUTPUT_DIR]      (default: build/screenshots)
#
# --check copies nothing and exits with 1 when the README's picture differs
# from the window the build renders (in size, or in any pixel by more than
# a rounding step).
#
# BUILD_DIR selects the build tree (default: build beside this script's
# repository); it is configured when missing.
set -euo pipefail

check=0
if [[ "${1:-}" == --check ]]; then
  check=1
  shift
fi
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$repo/build}"
out="${1:-$build/screenshots}"
picture="$repo/docs/korvane-window.png"

if [[ ! -f "$build/build.ninja" ]]; then
  bash "$repo/scripts/configure.sh" "$build"
fi
cmake --build "$build" --target window_screenshots -- -j2
status=0
QT_QPA_PLATFORM=offscreen "$build/tests/ui/window_screenshots" "$out" "$picture" || status=$?
if ((status != 0 && status != 3)); then
  echo "the screenshots could not be made" >&2
  exit "$status"
fi
if ((check)); then
  if ((status == 3)); then
    echo "docs/korvane-window.png is out of date: run scripts/screenshots.sh to make it again" >&2
    exit 1
  fi
  exit 0
fi
if ((status == 3)); then
  cp "$out/korvane-writing.png" "$picture"
  echo "wrote $picture"
else
  echo "$picture is up to date"
fi
