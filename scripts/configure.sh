#!/usr/bin/env bash
# Configures the build tree the one way every script here builds it (warnings
# as errors included), so that running one script after another never
# rebuilds everything for a changed flag.
#   bash scripts/configure.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B "${1:-build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WERROR=ON
