#!/usr/bin/env bash
# Builds the programs and prints the run's benchmark figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/configure.sh >/dev/null
cmake --build build --target korvane-bench korvane-target korvane-window-pulse-bench korvane-ports-bench
./build/bench/korvane-bench
./build/bench/korvane-ports-bench
QT_QPA_PLATFORM=offscreen ./build/bench/korvane-window-pulse-bench
