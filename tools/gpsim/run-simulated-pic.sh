#!/bin/sh
# Runs a PIC16 in gpsim with its USART on a pseudo-terminal.
#
#   run-simulated-pic.sh --dir DIR --firmware FILE.hex --module LIB.so
#                        [--processor p16f877a] [--xtal HZ] [--limit SECONDS]
#                        [--log-flash-writes FILE] [--row-erase first|every]
#                        [--pins TX,RX] [--clock internal]
#
# DIR receives: pty (symlink to the serial port), control (named pipe, see
# simulated_pic_link.cpp), events (log), script.stc and gpsim.log. The script
# stays in the foreground until the simulation is stopped through the control
# pipe or --limit seconds have passed (default 60). DIR/pty is left behind as
# a dangling link; the caller owns DIR.
#
# The PIC runs at --xtal (Hz, default 20000000). gpsim takes a frequency only
# once the processor exists; the link module then checks the clock gpsim
# really runs at and, if it is not --xtal, ends the simulation before it
# opens the pty, so this script exits with status 3.
#
# --row-erase (16F88x) makes program memory follow write latches and 16-word
# row erase, the row erased by its first block's commit or by every block's
# (the module's KORVANE_SIM_ROW_ERASE).
#
# --pins names the PIC's TX and RX pins as gpsim does (default portc6,portc7;
# e.g. porta0,porta1 on the 12F1822). --clock internal: the chip runs from
# its internal oscillator, whose frequency gpsim takes from OSCCON, so no
# frequency is given and none is checked (--xtal only sets nothing then).
#
# KORVANE_GPSIM names the gpsim program (default: gpsim on the PATH), e.g.
# the one scripts/build-gpsim.sh builds with the project's patches.
set -eu

dir= firmware= module= processor=p16f877a xtal=20000000 limit=60 write_log= row_erase= pins=portc6,portc7 clock=
while [ $# -gt 0 ]; do
    case "$1" in
    --dir) dir=$2 ;;
    --firmware) firmware=$2 ;;
    --module) module=$2 ;;
    --processor) processor=$2 ;;
    --xtal) xtal=$2 ;;
    --limit) limit=$2 ;;
    --log-flash-writes) write_log=$2 ;;
    --row-erase) row_erase=$2 ;;
    --pins) pins=$2 ;;
    --clock) clock=$2 ;;
    *) echo "run-simulated-pic.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
case "$row_erase" in
'' | first | every) ;;
*) echo "run-simulated-pic.sh: --row-erase takes first or every" >&2; exit 2 ;;
esac
case "$clock" in
'' | internal) ;;
*) echo "run-simulated-pic.sh: --clock takes internal" >&2; exit 2 ;;
esac
case "$pins" in
porta[0-7],porta[0-7] | port[a-c][0-7],port[a-c][0-7]) ;;
*) echo "run-simulated-pic.sh: --pins takes TX,RX such as portc6,portc7" >&2; exit 2 ;;
esac
tx_pin=${pins%,*}
rx_pin=${pins#*,}
case "$xtal" in
'' | *[!0-9]*) echo "run-simulated-pic.sh: --xtal takes a frequency in Hz" >&2; exit 2 ;;
esac
if [ -z "$dir" ] || [ -z "$firmware" ] || [ -z "$module" ]; then
    echo "usage: run-simulated-pic.sh --dir DIR --firmware FILE.hex --module LIB.so" >&2
    exit 2
fi

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
rm -f "$dir/pty" "$dir/events"
[ -p "$dir/control" ] || mkfifo "$dir/control"

# Every write to the self-programming registers, for checking the order in
# which the firmware fills and commits the write blocks.
# (gpsim names the data register eedat on the 16F88x.)
logging=
if [ -n "$write_log" ]; then
    case "$processor" in
    p16f88*) data_register=eedat ;;
    *) data_register=eedata ;;
    esac
    logging="log on $write_log
log w eeadrh
log w eeadr
log w eedath
log w $data_register
log w eecon1"
    # The enhanced chips name them EEADRL or PMADRL and so on: by address,
    # with the unlock register (gpsim logs no write of WR that a flash
    # write clears at once).
    case "$processor" in
    p1?f1*) logging="log on $write_log
log w 0x191
log w 0x192
log w 0x193
log w 0x194
log w 0x195
log w 0x196" ;;
    esac
fi

# gpsim's 16F877A has no MCLR pin: the module resets the core itself, and a
# reset must not stop the simulation.
frequency="frequency $xtal"
if [ "$clock" = internal ]; then
    frequency=
    xtal=
fi
cat >"$dir/script.stc" <<STC
processor $processor pic
load $firmware
$frequency
pic.BreakOnReset = false
module library $module
module load korvane_link bridge
node host_tx
attach host_tx bridge.txd $rx_pin
node pic_tx
attach pic_tx bridge.rxd $tx_pin
$logging
run
quit
STC

# A -c script without a terminal on stdin would prompt forever at its end;
# "quit" ends it, and timeout bounds it whatever happens (and passes on a
# SIGTERM sent to this process, which it becomes).
KORVANE_SIM_DIR=$dir
export KORVANE_SIM_DIR
if [ -n "$xtal" ]; then
    KORVANE_SIM_XTAL=$xtal
    export KORVANE_SIM_XTAL
fi
case "$processor" in
p1?f1*) KORVANE_SIM_MAP=enhanced ;;
*) KORVANE_SIM_MAP=classic ;;
esac
export KORVANE_SIM_MAP
if [ -n "$row_erase" ]; then
    KORVANE_SIM_ROW_ERASE=$row_erase
    export KORVANE_SIM_ROW_ERASE
fi
exec timeout -k 2 "$limit" "${KORVANE_GPSIM:-gpsim}" -i -S disable -c "$dir/script.stc" </dev/null >"$dir/gpsim.log" 2>&1
