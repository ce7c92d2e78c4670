#!/bin/sh
# Runs a small probe program in gpsim until it waits at --stop and checks
# the marks it leaves in common RAM: 0x5A at 0x7E and 0xA5 at 0x7F
# (far_jump_probe.asm, eusart_pins_probe.asm).
#
#   marks_probe.sh --gpsim PROGRAM --hex PROBE.hex --processor p16f1788
#                  --stop ADDRESS [--join PIN,PIN]
#
# --join connects two pins (gpsim's names, e.g. portc6,portc7): a loopback.
# Exit status 77 (skipped) when PROGRAM does not exist (scripts/build-gpsim.sh).
set -eu

gpsim= hex= processor= stop= join=
while [ $# -gt 0 ]; do
    case "$1" in
    --gpsim) gpsim=$2 ;;
    --hex) hex=$2 ;;
    --processor) processor=$2 ;;
    --stop) stop=$2 ;;
    --join) join=$2 ;;
    *) echo "marks_probe.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
if [ -z "$processor" ] || [ -z "$stop" ]; then
    echo "marks_probe.sh: --processor and --stop are needed" >&2
    exit 2
fi
if [ ! -x "$gpsim" ]; then
    echo "SKIPPED: no patched gpsim at $gpsim (bash scripts/build-gpsim.sh builds it)"
    exit 77
fi
if [ ! -f "$hex" ]; then
    echo "marks_probe.sh: no probe HEX file $hex" >&2
    exit 2
fi
hex=$(cd "$(dirname "$hex")" && pwd)/$(basename "$hex")
dir=$(mktemp -d "${TMPDIR:-/tmp}/korvane-marks-probe.XXXXXX")
trap 'rm -rf "$dir"' EXIT
joined=
if [ -n "$join" ]; then
    joined="node joined
attach joined ${join%,*} ${join#*,}"
fi
# The cycle limit ends a probe that never gets to --stop.
cat >"$dir/script.stc" <<STC
processor $processor pic
load $hex
$joined
break e $stop
break c 200000
run
dump r
quit
STC
timeout -k 2 60 "$gpsim" -i -S disable -c "$dir/script.stc" </dev/null >"$dir/gpsim.log" 2>&1 || true
line=$(grep -m1 '^0070:' "$dir/gpsim.log" || true)
marks=$(echo "$line" | awk '{ print $16, $17 }')
if [ "$marks" = "5a a5" ]; then
    echo "ok: $processor: the probe got to $stop (0x7E, 0x7F: $marks)"
    exit 0
fi
echo "FAIL: $processor: 0x7E and 0x7F hold \"$marks\", not \"5a a5\"; gpsim's output:"
cat "$dir/gpsim.log"
exit 1
