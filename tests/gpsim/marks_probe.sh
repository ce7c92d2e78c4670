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

# shellcheck source-path=SCRIPTDIR source=probe_lib.sh
. "$(dirname "$0")/probe_lib.sh"
gpsim='' hex='' processor='' stop='' join=''
probe_options "gpsim hex processor stop join" "$@"
if [ -z "$processor" ] || [ -z "$stop" ]; then
    echo "marks_probe.sh: --processor and --stop are needed" >&2
    exit 2
fi
probe_need_gpsim
probe_need_hex
probe_workdir
joined=
if [ -n "$join" ]; then
    joined="node joined
attach joined ${join%,*} ${join#*,}"
fi
probe_run_to "$stop" 200000 "$joined"
line=$(probe_dump_row 0070)
marks=$(echo "$line" | awk '{ print $16, $17 }')
if [ "$marks" = "5a a5" ]; then
    echo "ok: $processor: the probe got to $stop (0x7E, 0x7F: $marks)"
    exit 0
fi
echo "FAIL: $processor: 0x7E and 0x7F hold \"$marks\", not \"5a a5\"; gpsim's output:"
cat "$dir/gpsim.log"
exit 1
