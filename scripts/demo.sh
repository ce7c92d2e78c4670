#!/usr/bin/env bash
# Installs what is missing, builds, and programs the example into a PIC:
# the virtual one on a pseudo-terminal, or a real board with --port DEVICE.
#   bash scripts/demo.sh                       # virtual target, result checked
#   bash scripts/demo.sh --port /dev/ttyUSB0   # a board running the bootloader
set -euo pipefail
cd "$(dirname "$0")/.."

port=""
baud=19200
while (($#)); do
  case "$1" in
    --port) port="$2"; shift 2 ;;
    --baud) baud="$2"; shift 2 ;;
    *) echo "usage: scripts/demo.sh [--port DEVICE] [--baud RATE]" >&2; exit 2 ;;
  esac
done

bash scripts/install-deps.sh
bash scripts/configure.sh >/dev/null
cmake --build build --target korvane-cli korvane-target korvane-image-check

example=docs/examples/blink.hex
if [ -n "$port" ]; then
  exec ./build/cli/korvane-cli --port "$port" --baud "$baud" --eeprom "$example"
fi

work=$(mktemp -d)
trap 'kill "$target_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
./build/tools/korvane-target --baud "$baud" --dump "$work/dump.hex" --exit-after-end >"$work/target.out" &
target_pid=$!
for _ in $(seq 100); do [ -s "$work/target.out" ] && break; sleep 0.05; done
pty=$(head -n1 "$work/target.out")
echo "virtual PIC16 bootloader on $pty"

./build/cli/korvane-cli --port "$pty" --baud "$baud" --eeprom "$example"
wait "$target_pid"
echo "checking what the target holds against $example:"
./build/tools/korvane-image-check "$example" "$work/dump.hex" --eeprom
