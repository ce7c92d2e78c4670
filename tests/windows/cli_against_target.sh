#!/usr/bin/env bash
# cli_against_target.sh CLI_EXE TARGET IMAGE_CHECK EXAMPLE_HEX CONSOLE_PROBE_EXE
#
# korvane-cli.exe under wine against the Linux korvane-target through a
# mapped COM port: the example programmed with and without EEPROM, checked
# byte for byte in the target's dump, and the fault outcomes with the exit
# codes that korvane-cli has on Linux. COM8 is mapped once, to a link of
# our own that each target started here points at its terminal (--link),
# so the wine server restarts only once. WINE and WINESERVER name the programs.
# In a console (wine gives one to a program started on a terminal, here
# script's), console_probe.exe shows what korvane-cli leaves of it.
set -euo pipefail

cli=$1 target=$2 image_check=$3 example=$4 probe=$5
. "$(dirname "$0")/wine_ports.sh"

com=COM8
work=$(mktemp -d)
link=$work/com8
target_pid=""
cleanup() {
  local rc=$?
  set +e
  if [ -n "$target_pid" ]; then kill "$target_pid" 2>/dev/null; fi
  unmap_com_port "$com"
  rm -rf "$work"
  exit $rc
}
trap cleanup EXIT

map_com_port "$com" "$link"

failures=0
fail() {
  echo "FAILED $case_name: $*" >&2
  failures=$((failures + 1))
}

# start_target ARGS...: a target on a new terminal that $link names.
start_target() {
  rm -f "$work/target.out"
  "$target" --link "$link" "$@" >"$work/target.out" 2>"$work/target.err" &
  target_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/target.out" ] && break
    sleep 0.1
  done
  local pty
  pty=$(head -n 1 "$work/target.out")
  case "$pty" in /dev/pts/*) ;; *) echo "the target printed no terminal" >&2; exit 1 ;; esac
  # Only our own terminal: COM8 is our link, and the link names it.
  [ "$(readlink "$link")" = "$pty" ] || { echo "$link does not name $pty" >&2; exit 1; }
}

stop_target() {
  if [ -n "$target_pid" ]; then kill "$target_pid" 2>/dev/null || true; wait "$target_pid" 2>/dev/null || true; fi
  target_pid=""
}

# run_cli EXPECTED_EXIT ARGS...: korvane-cli.exe under wine; stdout and
# stderr are kept in $work/out and $work/err.
run_cli() {
  local expected=$1
  shift
  local rc=0
  "$wine" "$cli" "$@" >"$work/out" 2>"$work/err" || rc=$?
  echo "$case_name: exit $rc"
  [ "$rc" = "$expected" ] || fail "exit $rc, expected $expected; stdout: $(cat "$work/out"); stderr: $(cat "$work/err")"
}

expect_in() {  # expect_in FILE TEXT
  grep -qF -- "$2" "$work/$1" || fail "'$2' not in $1: $(cat "$work/$1")"
}

# The example, byte for byte in the dump.
for eeprom in with without; do
  case_name="example_${eeprom}_eeprom"
  flag=() check=()
  [ "$eeprom" = with ] && flag=(--eeprom) check=(--eeprom)
  rm -f "$work/image.hex"
  start_target --dump "$work/image.hex" --exit-after-end
  run_cli 0 --port "$com" --baud 19200 "${flag[@]}" "$example"
  expect_in out "yükleme tamam !"
  wait "$target_pid" 2>/dev/null || true
  target_pid=""
  "$image_check" "$example" "$work/image.hex" "${check[@]}" || fail "the dump differs from the file"
done

# A rate after 56000, the target paced at it.
case_name=example_at_115200
rm -f "$work/image.hex"
start_target --dump "$work/image.hex" --exit-after-end --baud 115200
run_cli 0 --port "$com" --baud 115200 --eeprom "$example"
expect_in out "at 115200 baud"
expect_in out "yükleme tamam !"
wait "$target_pid" 2>/dev/null || true
target_pid=""
"$image_check" "$example" "$work/image.hex" --eeprom || fail "the dump differs from the file"

# Faults of the target: exit status and last status as on Linux.
hex=$work/p.hex
printf ':0400000001020304F2\r\n:0400100001020304E2\r\n:0400200001020304D2\r\n:00000001FF\r\n' >"$hex"
while read -r case_name code status target_args; do
  status=${status//_/ }
  # shellcheck disable=SC2086
  start_target $target_args
  run_cli "$code" --port "$com" --search-timeout 2 "$hex"
  expect_in out "$status"
  stop_target
done <<'EOF'
silent 4 iletişim_sağlamadı_! --silent
wrong_answer 1 Wrong_writing_! --wrong-answer
first_byte_only 1 Wrong_writing_! --first-byte-only
fails_at_record_2 1 Wrong_writing_! --fail-at-record 2
EOF

# No target needed: the file and the port.
case_name=missing_file
run_cli 3 --port "$com" "$work/none.hex"
expect_in err "dosya bulunamadı !"
case_name=port_not_there
run_cli 2 --port COM199 "$hex"
expect_in err "seri port hatası !"
expect_in err '\\.\COM199: no such device'

# In a console: the code page is left as it is (857 here), also after the
# program is ended as taskkill /f ends it, during the search; the live table
# of several ports turns VT processing on while it runs and puts the mode
# back at the end. The probe reads the console while korvane-cli searches.
in_console() {  # in_console SAMPLE_MS kill|wait ARGS...
  rm -f "$work/console"
  local command
  command=$(printf "'%s' " "$wine" "$probe" "$work/console" "$1" "$2" "$cli")
  shift 2
  command+=$(printf "'%s' " "$@")
  script -qec "$command" /dev/null >"$work/typescript" 2>&1 || true
  [ -s "$work/console" ] || { fail "the probe wrote nothing: $(tail -c 2000 "$work/typescript")"; return; }
  echo "$case_name: $(tr '\n' ' ' <"$work/console")"
}
case_name=console_code_page_after_kill
start_target --silent
in_console 3000 kill --port "$com" --search-timeout 20 "$hex"
expect_in console "after code_page=857 "
stop_target
case_name=console_live_table
start_target --silent
in_console 3000 wait --port "$com" --port COM199 --search-timeout 6 "$hex"
expect_in console "during vt=1"
expect_in console "mode_kept=1"
expect_in console "exit=4"
stop_target

[ "$failures" = 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
echo "all cases passed"
