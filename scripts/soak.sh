#!/usr/bin/env bash
# The long fault soak: many runs against the virtual target with random
# faults, cancels and HEX files rewritten under the run.
#   bash scripts/soak.sh [RUNS] [SECONDS] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/configure.sh >/dev/null
cmake --build build --target fault_soak_test
KORVANE_SOAK_RUNS="${1:-1000}" KORVANE_SOAK_SECONDS="${2:-1800}" KORVANE_SOAK_SEED="${3:-}" \
  ./build/tests/soak/fault_soak_test
