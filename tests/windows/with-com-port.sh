#!/usr/bin/env bash
# with-com-port.sh COMn PEER [ARGS...] -- COMMAND [ARGS...]
#
# Starts PEER, a Linux program that creates a pseudo-terminal and prints its
# path on its first line (korvane-pty-loopback, korvane-target), maps COMn
# to that terminal in wine's registry, restarts the wine server so that the
# mapping takes effect, checks that COMn now names that terminal, and runs
# COMMAND with KORVANE_TEST_COM and KORVANE_TEST_PTY set. Ends the peer
# and removes the mapping afterwards. WINE and WINESERVER name the programs.
set -euo pipefail

com=$1
shift
peer=()
while (($#)) && [ "$1" != "--" ]; do
  peer+=("$1")
  shift
done
shift
. "$(dirname "$0")/wine_ports.sh"

work=$(mktemp -d)
peer_pid=""
cleanup() {
  local rc=$?
  set +e
  if [ -n "$peer_pid" ]; then kill "$peer_pid" 2>/dev/null; wait "$peer_pid" 2>/dev/null; fi
  unmap_com_port "$com"
  rm -rf "$work"
  exit $rc
}
trap cleanup EXIT

# The peer's input stays open until this script ends: that is how the
# loopback knows when to stop.
mkfifo "$work/in" "$work/out"
"${peer[@]}" <"$work/in" >"$work/out" &
peer_pid=$!
exec 3>"$work/in"
exec 4<"$work/out"
read -r -t 20 pty <&4 || { echo "the peer printed no terminal" >&2; exit 1; }
# Whatever the peer prints later is kept for the test to look at.
cat <&4 >"$work/peer.log" &

case "$pty" in
  /dev/pts/*) [ -c "$pty" ] || { echo "$pty is no terminal" >&2; exit 1; } ;;
  *) echo "the peer's first line is no pseudo-terminal: $pty" >&2; exit 1 ;;
esac

map_com_port "$com" "$pty"

export KORVANE_TEST_COM=$com KORVANE_TEST_PTY=$pty KORVANE_PEER_LOG=$work/peer.log
set +e
"$@"
rc=$?
set -e
exit $rc
