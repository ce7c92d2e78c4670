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

# shellcheck source-path=SCRIPTDIR source=probe_lib.sh
. "$(dirname "$0")/probe_lib.sh"
gpsim='' hex='' processor='' tx='' rx=''
probe_options "gpsim hex processor tx rx" "$@"
if [ -z "$hex" ] || [ -z "$processor" ] || [ -z "$tx" ] || [ -z "$rx" ]; then
    echo "usage: uart_probe.sh --gpsim PROGRAM --hex PROBE.hex --processor CHIP --tx PIN --rx PIN" >&2
    exit 2
fi
probe_need_gpsim
probe_need_hex
probe_workdir
# The probe waits at word 0x100 once the byte is back; a byte takes about a
# thousand cycles, and the cycle limit ends a probe whose byte never comes.
probe_run_to 0x100 200000 "node wire
attach wire $tx $rx"
probe_skip_unsimulated
probe_common_ram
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
