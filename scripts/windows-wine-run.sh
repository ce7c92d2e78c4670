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

work="$(mktemp -d /tmp/korvane-wine.XXXXXX)"
xvfb_pid="" target_pid="" app_pid=""
finish() {
  exec 2>/dev/null  # the shell's notes on the jobs it kills here
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
  for pid in "$app_pid" "$target_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

say() { echo "wine run: $*"; }
fail() {
  echo "wine run: $*" >&2
  [ -s "$work/target.err" ] && sed 's/^/  target: /' "$work/target.err" >&2
  if [ -n "$xvfb_pid" ]; then import -display "$DISPLAY" -window root "$shot" 2>/dev/null && echo "  the screen at that moment: $shot" >&2; fi
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds="$1"
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.2
  done
}

# --- display and wine prefix -------------------------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No Mono or Gecko installer questions in a throw-away prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
say "new wine prefix on display $DISPLAY"
wineboot -i >/dev/null 2>&1
wineserver -w
# Wine draws the GUI face as Tahoma, which a new prefix lacks, and does not
# look for it in its own fonts folder.
cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

# --- the virtual target behind a COM port ----------------------------------
"$build/tools/korvane-target" --baud "$baud" --dump "$work/dump.hex" --exit-after-end \
  >"$work/target.out" 2>"$work/target.err" &
target_pid=$!
wait_for 10 test -s "$work/target.out" || fail "korvane-target printed no terminal"
pty="$(head -n1 "$work/target.out")"
# Wine gives COM ports the devices named in its registry; it reads them when
# its server starts, so the server is stopped after the change.
wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /t REG_SZ /d "$pty" /f >/dev/null 2>&1
wineserver -k || true
wineserver -w
say "$port is $pty, the virtual target at $baud baud"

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
# No window manager runs on the display: the keys go where the focus is put.
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers F4
say "F4 pressed; waiting for the virtual target's end command and its image"
# The target writes its image when the end command comes and exits once the
# window has closed the port. A run that cannot reach it (no answer to the
# search, a port wine cannot open) keeps its box on the screen instead.
if ! wait_for 120 test -s "$work/dump.hex"; then
  fail "no end command reached the target within 120 s (the screenshot shows the window's state)"
fi
wait_for 20 bash -c "! kill -0 $target_pid 2>/dev/null" || fail "the target did not see the port closed"
target_status=0
wait "$target_pid" || target_status=$?
target_pid=""
((target_status == 0)) || fail "korvane-target ended with status $target_status"
sleep 1  # the status line's last text
import -display "$DISPLAY" -window "$window" "$shot"
say "screenshot: $shot"

say "checking the target's image against $(basename "$example"):"
"$build/tools/korvane-image-check" "$example" "$work/dump.hex" --eeprom

# --- closing saves the settings ---------------------------------------------
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers F10
wait_for 30 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "the window did not close on F10"
app_pid=""
if ! cmp -s "$app/korvane.ini" <(settings "$hex_win"); then
  echo "korvane.ini after the close:" >&2
  od -c "$app/korvane.ini" >&2
  fail "the window did not save its settings as they were"
fi
say "F10 closed the window; korvane.ini holds the run's settings"
