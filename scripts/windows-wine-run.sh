#!/usr/bin/env bash
# Runs the Windows window under wine on a virtual X display and programs the
# virtual PIC with it, as an operator would: korvane.ini beside the program
# chooses the port and the rate and ticks EEPROM, the command line names the
# example file, F4 starts the run, F10 closes the window. Checks the
# target's image against the example and the settings file the close wrote,
# and writes a screenshot of the window after the run.
#
#   scripts/windows-wine-run.sh KORVANE.EXE SCREENSHOT.png
#
# Needs the Linux build's korvane-target and korvane-image-check (BUILD_DIR,
# default build). Everything else lives in a temporary folder: the X
# display, a new wine prefix, the program's folder.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exe="$(realpath "$1")"
shot="$(realpath -m "$2")"
build="${BUILD_DIR:-$repo/build}"
example="$repo/docs/examples/blink.hex"
port=COM3
baud=19200

say() { echo "wine run: $*"; }
fail() {
  echo "wine run: $*" >&2
  [ -s "$work/target.err" ] && sed 's/^/  target: /' "$work/target.err" >&2
  if [ -n "$xvfb_pid" ]; then import -display "$DISPLAY" -window root "$shot" 2>/dev/null && echo "  the screen at that moment: $shot" >&2; fi
  exit 1
}

source "$repo/scripts/wine-session.sh"

# --- display and wine prefix -------------------------------------------------
start_display
say "new wine prefix on display $DISPLAY"
new_wine_prefix

# --- the virtual target behind a COM port ----------------------------------
start_target
say "$port is $target_pty, the virtual target at $baud baud"

# --- the program's folder ----------------------------------------------------
app="$work/app"
mkdir -p "$app"
cp "$exe" "$app/"
cp "$repo/docs/Korvane.html" "$app/"
cp "$example" "$app/blink.hex"
hex_win="$(winepath -w "$app/blink.hex" 2>/dev/null)"
# The command line's file replaces File; the save at the close writes it
# and keeps the comment.
settings() { printf '; the wine run\r\n[Setup]\r\nFile=%s\r\nPort=%s\r\nSpeed=%s\r\nEeprom=1\r\n' "$1" "$port" "$baud"; }
settings 'C:\none.hex' >"$app/korvane.ini"

# --- the help beside the program ---------------------------------------------
# F1 finds Korvane.html beside korvane.exe, started from another folder.
help="$(cd "$work" && KORVANE_PRINT_HELP_PATH=1 timeout 90 wine "$app/$(basename "$exe")" 2>/dev/null | tr -d '\r')" ||
  fail "F1 found no help beside the program"
[ "$help" = "Z:$app/Korvane.html" ] || fail "F1 opened \"$help\", not the help beside the program"
say "F1 opens $help"

# --- the run -----------------------------------------------------------------
(cd "$app" && exec wine "$(basename "$exe")" "$hex_win" >"$work/app.log" 2>&1) &
app_pid=$!
find_window() { xdotool search --onlyvisible --name '^Korvane [0-9]' >"$work/window" 2>/dev/null; }
wait_for 90 find_window || fail "the window did not appear within 90 s"
window="$(head -n1 "$work/window")"
say "window $window: $(xdotool getwindowname "$window")"
sleep 2  # the first paint
focus "$window"
xdotool key --clearmodifiers F4
say "F4 pressed; waiting for the virtual target's end command and its image"
# The target writes its image when the end command comes and exits once the
# window has closed the port. A run that cannot reach it (no answer to the
# search, a port wine cannot open) keeps its box on the screen instead.
if ! wait_for 120 test -s "$work/dump.hex"; then
  fail "no end command reached the target within 120 s (the screenshot shows the window's state)"
fi
wait_for_target_end ""
sleep 1  # the status line's last text
import -display "$DISPLAY" -window "$window" "$shot"
say "screenshot: $shot"

say "checking the target's image against $(basename "$example"):"
"$build/tools/korvane-image-check" "$example" "$work/dump.hex" --eeprom

# --- closing saves the settings ---------------------------------------------
settings "$hex_win" >"$work/expected.ini"
close_expecting_settings "" "$work/expected.ini"
say "F10 closed the window; korvane.ini holds the run's settings"
