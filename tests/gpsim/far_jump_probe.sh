#!/bin/sh
# Runs far_jump_probe.asm (a 16F1788 built) in gpsim and checks that its
# GOTO and CALL into the upper 8K words arrived and came back.
#
#   far_jump_probe.sh --gpsim PROGRAM --hex PROBE.hex
#
# Exit status 77 (skipped) when PROGRAM does not exist (scripts/build-gpsim.sh).
set -eu

gpsim= hex=
while [ $# -gt 0 ]; do
    case "$1" in
    --gpsim) gpsim=$2 ;;
    --hex) hex=$2 ;;
    *) echo "far_jump_probe.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
if [ ! -x "$gpsim" ]; then
    echo "SKIPPED: no patched gpsim at $gpsim (bash scripts/build-gpsim.sh builds it)"
    exit 77
fi
if [ ! -f "$hex" ]; then
    echo "far_jump_probe.sh: no probe HEX file $hex" >&2
    exit 2
fi
hex=$(cd "$(dirname "$hex")" && pwd)/$(basename "$hex")
dir=$(mktemp -d "${TMPDIR:-/tmp}/korvane-far-jump.XXXXXX")
trap 'rm -rf "$dir"' EXIT
# far_done is 0x3F03; the cycle limit ends a probe that never gets there.
cat >"$dir/script.stc" <<STC
processor p16f1788 pic
load $hex
break e 0x3F03
break c 100000
run
dump r
quit
STC
timeout -k 2 60 "$gpsim" -i -S disable -c "$dir/script.stc" </dev/null >"$dir/gpsim.log" 2>&1 || true
line=$(grep -m1 '^0070:' "$dir/gpsim.log" || true)
marks=$(echo "$line" | awk '{ print $16, $17 }')
if [ "$marks" = "5a a5" ]; then
    echo "ok: the call at 0x3F00 came back and the code went on (0x7E, 0x7F: $marks)"
    exit 0
fi
echo "FAIL: 0x7E and 0x7F hold \"$marks\", not \"5a a5\"; gpsim's output:"
cat "$dir/gpsim.log"
exit 1
