#!/usr/bin/env bash
# cli_turkish_paths.sh CLI_EXE TARGET IMAGE_CHECK EXAMPLE_HEX CATALOGUE_DIR
#
# korvane-cli.exe under wine started in a folder with Turkish letters, and
# in one with Cyrillic letters, each with a korvane.ini that gives the port
# and the rate: it programs ışık.hex from there into korvane-target, checked
# word for word in the target's dump. Meant for a Turkish locale (run by
# with-turkish-locale.sh): the Cyrillic folder lies outside its code page.
# COM5 (korvane.ini's Port is one of COM1 to COM6) is mapped to a link of
# our own that each target points at its terminal. WINE and WINESERVER name
# the programs. Then --bootloader from a copy of korvane-cli.exe in a folder
# with Turkish letters, with the catalogue (CATALOGUE_DIR, the Linux build's)
# as the package's firmware folder beside it, and without it.
set -euo pipefail

cli=$1 target=$2 image_check=$3 example=$4 catalogue=$5
. "$(dirname "$0")/wine_ports.sh"

com=COM5
work=$(mktemp -d)
link=$work/com5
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

for folder in 'Türkçe ğüşıöç İĞŞ' 'Прошивка'; do
  case_name=$folder
  dir=$work/$folder
  mkdir "$dir"
  cp "$example" "$dir/ışık.hex"
  printf '[Setup]\r\nFile=\r\nPort=%s\r\nSpeed=9600\r\nEeprom=0\r\n' "$com" >"$dir/korvane.ini"

  # --plan reads it.
  rc=0
  (cd "$dir" && "$wine" "$cli" --plan ışık.hex) >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" = 0 ] || fail "--plan: exit $rc: $(cat "$work/err")"

  rm -f "$work/image.hex" "$work/target.out"
  "$target" --link "$link" --dump "$work/image.hex" --exit-after-end >"$work/target.out" 2>"$work/target.err" &
  target_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/target.out" ] && break
    sleep 0.1
  done
  rc=0
  (cd "$dir" && "$wine" "$cli" --eeprom ışık.hex) >"$work/out" 2>"$work/err" || rc=$?
  echo "$case_name: exit $rc"
  [ "$rc" = 0 ] || { fail "exit $rc; stdout: $(cat "$work/out"); stderr: $(cat "$work/err")"; kill "$target_pid"; }
  # The port and the rate are korvane.ini's.
  grep -qF "ışık.hex at 9600 baud, $com" "$work/out" || fail "not korvane.ini's port and rate: $(cat "$work/out")"
  grep -qF "yükleme tamam !" "$work/out" || fail "no success text: $(cat "$work/out")"
  wait "$target_pid" 2>/dev/null || true
  target_pid=""
  "$image_check" "$example" "$work/image.hex" --eeprom || fail "the dump differs from the file"
done

# The catalogue beside the program, in a folder that names the user.
case_name=bootloader_beside_the_program
program_dir="$work/Ayşe Ğİ ış/korvane"
mkdir -p "$program_dir"
cp "$cli" "$program_dir/korvane-cli.exe"
cp -r "$catalogue" "$program_dir/firmware"
rc=0
(cd "$work" && "$wine" "$program_dir/korvane-cli.exe" --bootloader list) >"$work/out" 2>"$work/err" || rc=$?
echo "$case_name: exit $rc"
[ "$rc" = 0 ] || fail "--bootloader list: exit $rc: $(cat "$work/err")"
grep -qF "Ayşe Ğİ ış\korvane\firmware:" "$work/out" || fail "not the folder beside it: $(head -n 3 "$work/out")"
rc=0
(cd "$work" && "$wine" "$program_dir/korvane-cli.exe" --bootloader 16F877A --crystal 20MHz --baud 19200 \
  --output bl.hex) >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 0 ] || fail "--bootloader 16F877A: exit $rc: $(cat "$work/err")"
cmp -s "$work/bl.hex" "$catalogue/korvane-bootloader-16F877A-20MHz-19200-5V.hex" || fail "bl.hex is not the catalogue's"
# One kind of separator in the names it prints.
grep -qF "Ayşe Ğİ ış\korvane\firmware\korvane-bootloader-16F877A-20MHz-19200-5V.hex)" "$work/out" ||
  fail "the source is not named with backslashes: $(cat "$work/out")"

# Without the folder: where it looked, and no word of gpasm.
case_name=bootloader_without_its_folder
rm -rf "$program_dir/firmware"
rc=0
(cd "$work" && "$wine" "$program_dir/korvane-cli.exe" --bootloader list) >"$work/out" 2>"$work/err" || rc=$?
echo "$case_name: exit $rc"
[ "$rc" = 3 ] || fail "exit $rc, expected 3: $(cat "$work/err")"
grep -qF "looked in " "$work/err" || fail "does not say where it looked: $(cat "$work/err")"
grep -qF "Ayşe Ğİ ış\korvane\firmware and " "$work/err" || fail "not the folder beside it: $(cat "$work/err")"
grep -qF "firmware folder that comes with korvane-cli.exe belongs beside it" "$work/err" ||
  fail "does not say what is missing: $(cat "$work/err")"
if grep -qi gpasm "$work/err"; then fail "blames gpasm: $(cat "$work/err")"; fi

[ "$failures" = 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
echo "all cases passed"
