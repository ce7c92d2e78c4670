#!/usr/bin/env bash
# Installs what is missing and builds. The programming run is in place but the
# virtual PIC target it will program here has not arrived yet, so for now this
# only says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
echo "Built. The next step programs a virtual PIC16 bootloader on a pseudo-terminal;"
echo "until korvane-target exists, 'bash scripts/test.sh' shows the run working against fakes and ptys."
