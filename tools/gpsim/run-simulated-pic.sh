#!/bin/sh
# Runs a PIC16 in gpsim with its USART on a pseudo-terminal.
#
#   run-simulated-pic.sh --dir DIR --firmware FILE.hex --module LIB.so
#                        [--processor p16f877a] [--xtal HZ] [--limit SECONDS]
#                        [--log-flash-writes FILE] [--row-erase first|every]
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
# KORVANE_GPSIM names the gpsim program (default: gpsim on the PATH), e.g.
# the one scripts/build-gpsim.sh builds with the project's patches.
set -eu

dir= firmware= module= processor=p16f877a xtal=20000000 limit=60 write_log= row_erase=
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
    *) echo "run-simulated-pic.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
case "$row_erase" in
'' | first | every) ;;
*) echo "run-simulated-pic.sh: --row-erase takes first or every" >&2; exit 2 ;;
esac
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
fi

# gpsim's 16F877A has no MCLR pin: the module resets the core itself, and a
# reset must not stop the simulation.
cat >"$dir/script.stc" <<STC
processor $processor pic
load $firmware
frequency $xtal
pic.BreakOnReset = false
module library $module
module load korvane_link bridge
node host_tx
attach host_tx bridge.txd portc7
node pic_tx
attach pic_tx bridge.rxd portc6
$logging
run
quit
STC

# A -c script without a terminal on stdin would prompt forever at its end;
# "quit" ends it, and timeout bounds it whatever happens (and passes on a
# SIGTERM sent to this process, which it becomes).
KORVANE_SIM_DIR=$dir
KORVANE_SIM_XTAL=$xtal
export KORVANE_SIM_DIR KORVANE_SIM_XTAL
if [ -n "$row_erase" ]; then
    KORVANE_SIM_ROW_ERASE=$row_erase
    export KORVANE_SIM_ROW_ERASE
fi
exec timeout -k 2 "$limit" "${KORVANE_GPSIM:-gpsim}" -i -S disable -c "$dir/script.stc" </dev/null >"$dir/gpsim.log" 2>&1
