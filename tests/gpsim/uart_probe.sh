#!/bin/sh
# Runs the EUSART probe (uart_probe.asm) in gpsim with a wire from the TX
# pin to the RX pin, and checks that the byte it sends comes back whole.
#
#   uart_probe.sh --gpsim PROGRAM --hex PROBE.hex --processor p16f1827
#                 --tx portb2 --rx portb1
#
# Exit status 77 (the test is skipped) when PROGRAM does not exist (the
# patched gpsim is built by scripts/build-gpsim.sh) or does not simulate
# the processor.
set -eu

gpsim= hex= processor= tx= rx=
while [ $# -gt 0 ]; do
    case "$1" in
    --gpsim) gpsim=$2 ;;
    --hex) hex=$2 ;;
    --processor) processor=$2 ;;
    --tx) tx=$2 ;;
    --rx) rx=$2 ;;
    *) echo "uart_probe.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
if [ -z "$hex" ] || [ -z "$processor" ] || [ -z "$tx" ] || [ -z "$rx" ]; then
    echo "usage: uart_probe.sh --gpsim PROGRAM --hex PROBE.hex --processor CHIP --tx PIN --rx PIN" >&2
    exit 2
fi
if [ ! -x "$gpsim" ]; then
    echo "SKIPPED: no patched gpsim at $gpsim (bash scripts/build-gpsim.sh builds it)"
    exit 77
fi
if [ ! -f "$hex" ]; then
    echo "uart_probe.sh: no probe HEX file $hex" >&2
    exit 2
fi
hex=$(cd "$(dirname "$hex")" && pwd)/$(basename "$hex")

dir=$(mktemp -d "${TMPDIR:-/tmp}/korvane-uart-probe.XXXXXX")
trap 'rm -rf "$dir"' EXIT
# The probe waits at word 0x100 once the byte is back; a byte takes about a
# thousand cycles, and the cycle limit ends a probe whose byte never comes.
cat >"$dir/script.stc" <<STC
processor $processor pic
load $hex
node wire
attach wire $tx $rx
break e 0x100
break c 200000
run
dump r
quit
STC
timeout -k 2 60 "$gpsim" -i -S disable -c "$dir/script.stc" </dev/null >"$dir/gpsim.log" 2>&1 || true
if grep -q "Unable to find processor $processor" "$dir/gpsim.log"; then
    echo "SKIPPED: gpsim ($gpsim) does not simulate $processor"
    exit 77
fi
line=$(grep -m1 '^0070:' "$dir/gpsim.log" || true)
if [ -z "$line" ]; then
    echo "FAIL: gpsim ($gpsim) printed no register dump; its output:"
    cat "$dir/gpsim.log"
    exit 1
fi
received=0x$(echo "$line" | awk '{ print $2 }')
rcsta=0x$(echo "$line" | awk '{ print $3 }')
finished=$(echo "$line" | awk '{ print $17 }')
if [ "$finished" != a5 ]; then
    echo "FAIL: $processor: no byte came back from TX ($tx) on RX ($rx) (common RAM: $line)"
    exit 1
fi
fail=0
if [ "$received" = 0x5a ]; then
    echo "ok: $processor: 0x5a sent on $tx came back on $rx"
else
    echo "FAIL: $processor: 0x5a sent on $tx came back on $rx as $received"
    fail=1
fi
# RCSTA bit 2 FERR, bit 1 OERR.
if [ $((rcsta & 0x06)) -ne 0 ]; then
    echo "FAIL: $processor: RCSTA $rcsta shows a framing or overrun error"
    fail=1
fi
exit $fail
