#!/usr/bin/env bash
# The programs as the package installs them: korvane-cli answers --help and
# --version, korvane answers --version, and the window, started offscreen
# from the unpacked tree, finds the help document at its installed place when
# F1 is pressed, and saves nothing.
#
#   check_installed_programs.sh SCRATCH VERSION
set -euo pipefail
scratch="$(cd "$1" && pwd -P)"
version="$2"
bin="$scratch/root/usr/bin"
fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

usage=$("$bin/korvane-cli" --help) || problem "korvane-cli --help exited with $?"
[[ "$usage" == "Usage: korvane-cli "* ]] || problem "korvane-cli --help printed: $usage"

for program in korvane-cli korvane; do
  out=$("$bin/$program" --version) || problem "$program --version exited with $?"
  [[ "$out" == "$program $version" ]] || problem "$program --version printed '$out'"
done

# A working directory of its own: the window reads korvane.ini from there.
# Qt's runtime folder is in the scratch folder too, not left in /tmp.
work="$scratch/work"
runtime="$scratch/runtime"
rm -rf "$work" "$runtime"
mkdir -p "$work"
mkdir -m 700 "$runtime"
status=0
found=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" KORVANE_PRINT_HELP_PATH=1 \
  "$bin/korvane") || status=$?
expected="$(cd "$scratch/root/usr/share/korvane" && pwd -P)/Korvane.html"
((status == 0)) || problem "the window's help check exited with $status"
[[ "$found" == "$expected" ]] || problem "the window found its help at '$found', not '$expected'"
left=$(ls -A "$work")
[[ -z "$left" ]] || problem "the window left files behind: $left"

# korvane-cli takes a bootloader from the catalogue the package installs
# (when the build had gpasm to assemble one), found relative to itself.
firmware="$scratch/root/usr/share/korvane/firmware"
if [[ -d "$firmware" ]]; then
  wrote=$(cd "$work" && "$bin/korvane-cli" --bootloader pic16f877a --crystal 20MHz --baud 19200 --output bl.hex) ||
    problem "korvane-cli --bootloader exited with $?"
  cmp -s "$work/bl.hex" "$firmware/korvane-bootloader-16F877A-20MHz-19200-5V.hex" ||
    problem "korvane-cli --bootloader did not write the package's file: $wrote"
  [[ "$wrote" == *"$scratch/root/usr/share/korvane/firmware/korvane-bootloader-16F877A-20MHz-19200-5V.hex"* ]] ||
    problem "korvane-cli --bootloader took its file from elsewhere: $wrote"
  rm -f "$work/bl.hex"
fi

if ((fail)); then exit 1; fi
echo "installed programs answer; the window found $found"
