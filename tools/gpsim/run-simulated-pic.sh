#!/bin/sh
# Runs a PIC16F877A in gpsim with its USART on a pseudo-terminal.
#
#   run-simulated-pic.sh --dir DIR --firmware FILE.hex --module LIB.so
#                        [--processor p16f877a] [--xtal HZ] [--limit SECONDS]
#                        [--log-flash-writes FILE]
#
# DIR receives: pty (symlink to the serial port), control (named pipe, see
# simulated_pic_link.cpp), events (log), script.stc and gpsim.log. The script
# stays in the foreground until the simulation is stopped through the control
# pipe or --limit seconds have passed (default 60). DIR/pty is left behind as
# a dangling link; the caller owns DIR.
set -eu

dir= firmware= module= processor=p16f877a xtal=20000000 limit=60 write_log=
while [ $# -gt 0 ]; do
    case "$1" in
    --dir) dir=$2 ;;
    --firmware) firmware=$2 ;;
    --module) module=$2 ;;
    --processor) processor=$2 ;;
    --xtal) xtal=$2 ;;
    --limit) limit=$2 ;;
    --log-flash-writes) write_log=$2 ;;
    *) echo "run-simulated-pic.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
if [ -z "$dir" ] || [ -z "$firmware" ] || [ -z "$module" ]; then
    echo "usage: run-simulated-pic.sh --dir DIR --firmware FILE.hex --module LIB.so" >&2
    exit 2
fi

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
rm -f "$dir/pty" "$dir/events"
[ -p "$dir/control" ] || mkfifo "$dir/control"

# Every write to the self-programming registers, for checking the order in
# which the firmware fills and commits the 4-word write blocks.
logging=
if [ -n "$write_log" ]; then
    logging="log on $write_log
log w eeadrh
log w eeadr
log w eedath
log w eedata
log w eecon1"
fi

# gpsim's 16F877A has no MCLR pin: the module resets the core itself, and a
# reset must not stop the simulation.
cat >"$dir/script.stc" <<STC
processor $processor pic
frequency $xtal
load $firmware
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
export KORVANE_SIM_DIR
exec timeout -k 2 "$limit" gpsim -i -S disable -c "$dir/script.stc" </dev/null >"$dir/gpsim.log" 2>&1
