#!/usr/bin/env bash
# Runs the Windows window under wine in a Turkish locale (ANSI code page
# 1254), as a Turkish user would: started in the folder "Türkçe ğüşıöç İĞŞ",
# whose korvane.ini names that folder in code page 1254 and gives the port
# and the rate. F2 opens the file dialog (the native one: Qt's Windows
# dialog helper on wine's own file dialog), the full path of "ışık.hex" is
# typed into its name box, F4 programs the virtual PIC, F10 saves
# korvane.ini; started again, F4 programs the remembered file once more,
# and F10 saves it again. Checks both images word for word against the
# example, and korvane.ini's bytes (File in code page 1254) after each close.
#
#   scripts/windows-wine-turkish-run.sh KORVANE.EXE CODE_PAGE_PROBE.EXE SCREENSHOT.png
#
# On a failure it prints the windows on the display and writes the screen
# to SCREENSHOT.png. Needs the Linux build's korvane-target and
# korvane-image-check (BUILD_DIR, default build) and localedef. Everything
# else lives in a temporary folder: the X display, the compiled locale, a
# new wine prefix, the program's folder.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exe="$(realpath "$1")"
probe="$(realpath "$2")"
shot="$(realpath -m "$3")"
build="${BUILD_DIR:-$repo/build}"
example="$repo/docs/examples/blink.hex"
port=COM3
baud=9600

rm -f "$shot"  # one from an earlier failure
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

say() { echo "turkish wine run: $*"; }
# What was on the display: every visible window of the program, and the screen.
show_display() {
  [ -n "$xvfb_pid" ] || return 0
  echo "  windows of korvane.exe on the display:" >&2
  local w
  for w in $(xdotool search --onlyvisible --classname 'korvane\.exe' 2>/dev/null); do
    echo "    $w \"$(xdotool getwindowname "$w" 2>/dev/null)\" $(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: //p')" >&2
  done
  import -display "$DISPLAY" -window root "$shot" 2>/dev/null && echo "  the screen at that moment: $shot" >&2
}
fail() {
  echo "turkish wine run: $*" >&2
  [ -s "$work/target.err" ] && sed 's/^/  target: /' "$work/target.err" >&2
  [ -s "$work/app.log" ] && sed 's/^/  korvane.exe: /' "$work/app.log" | tail -n 20 >&2
  show_display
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

# --- the Turkish locale --------------------------------------------------------
# Wine takes the Windows locale, and so the ANSI code page, from the Unix
# locale; tr_TR.UTF-8 is compiled into a folder of this run's own.
mkdir "$work/locales"
localedef -i tr_TR -f UTF-8 "$work/locales/tr_TR.UTF-8" >/dev/null 2>&1 || fail "localedef could not compile tr_TR.UTF-8"
unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE
export LOCPATH="$work/locales" LANG=tr_TR.UTF-8

# --- display, keyboard and wine prefix ---------------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
# The Turkish letters get keys of their own before wine reads the keyboard:
# typed otherwise, xdotool would map each letter to a spare key just for
# its key press, and wine, which learns of the change only afterwards, can
# drop the letter. Keycodes 191 to 196 (F13 to F18), which nothing uses here.
python3 - <<'KEYS' || fail "could not give the Turkish letters keys of their own"
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
# Keysyms, small letter and capital: g/G breve, u/U diaeresis, s/S cedilla,
# dotless i and I with dot above, o/O diaeresis, c/C cedilla.
letters = [(0x2BB, 0x2AB), (0xFC, 0xDC), (0x1BA, 0x1AA), (0x2B9, 0x2A9), (0xF6, 0xD6), (0xE7, 0xC7)]
first = 191
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
keysyms = (ctypes.c_ulong * (2 * len(letters)))(*[k for pair in letters for k in pair])
x11.XChangeKeyboardMapping(display, first, 2, keysyms, len(letters))
x11.XSync(display, 0)
per = ctypes.c_int()
got = x11.XGetKeyboardMapping(display, first, len(letters), ctypes.byref(per))
mapped = [(got[i * per.value], got[i * per.value + 1]) for i in range(len(letters))]
x11.XCloseDisplay(display)
if mapped != letters:
    sys.exit("the keys read back as %s" % mapped)
KEYS

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1
wineserver -w
cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
code_page="$(wine "$probe" 2>/dev/null | tr -d '\r')"
[ "$code_page" = 1254 ] || fail "wine's ANSI code page is '$code_page' in $LANG, not 1254"
say "wine's ANSI code page: $code_page, display $DISPLAY"

# --- the program's folder ----------------------------------------------------
app="$work/Türkçe ğüşıöç İĞŞ"
mkdir "$app"
cp "$exe" "$app/korvane.exe"
cp "$repo/docs/Korvane.html" "$app/"
cp "$example" "$app/ışık.hex"
folder_win="$(winepath -w "$app" 2>/dev/null | tr -d '\r')"
# korvane.ini as Windows keeps it: File in code page 1254.
settings() {
  printf '[Setup]\r\nFile=%s\r\nPort=%s\r\nSpeed=%s\r\nEeprom=1\r\n' "$(printf '%s' "$1" | iconv -f UTF-8 -t CP1254)" \
    "$port" "$baud"
}
settings "$folder_win\\" >"$app/korvane.ini"
say "started in $folder_win, $port at $baud baud"

# --- the virtual target --------------------------------------------------------
start_target() {
  rm -f "$work/dump.hex" "$work/target.out"
  "$build/tools/korvane-target" --baud "$baud" --dump "$work/dump.hex" --exit-after-end \
    >"$work/target.out" 2>"$work/target.err" &
  target_pid=$!
  wait_for 10 test -s "$work/target.out" || fail "korvane-target printed no terminal"
  local pty
  pty="$(head -n1 "$work/target.out")"
  # Wine reads its COM map when its server starts.
  wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /t REG_SZ /d "$pty" /f >/dev/null 2>&1
  wineserver -k || true
  wineserver -w
}

# --- the window ----------------------------------------------------------------
focus() { timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }

start_window() {
  (cd "$app" && exec wine korvane.exe >"$work/app.log" 2>&1) &
  app_pid=$!
  find_window() { xdotool search --onlyvisible --name '^Korvane [0-9]' >"$work/window" 2>/dev/null; }
  wait_for 90 find_window || fail "$1: the window did not appear within 90 s"
  window="$(head -n1 "$work/window")"
  sleep 1  # the first paint
  say "$1: window $window, \"$(xdotool getwindowname "$window")\""
}

# The file dialog: a large window of the program besides the main window.
# Wine's dialog has no title here (Qt gives it none), so it is found by size.
find_dialog() {
  local w width
  for w in $(xdotool search --onlyvisible --classname 'korvane\.exe' 2>/dev/null); do
    [ "$w" = "$window" ] && continue
    width="$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')"
    if [ -n "$width" ] && ((width >= 400)); then
      dialog="$w"
      return 0
    fi
  done
  return 1
}
dialog_gone() { ! xdotool search --onlyvisible --classname 'korvane\.exe' 2>/dev/null | grep -qx "$dialog"; }

# The run ends at the target with its end command; a box of the program's
# own ("Korvane": a file, port or run error) ends the wait at once.
run_ended() {
  test -s "$work/dump.hex" && return 0
  xdotool search --onlyvisible --name '^Korvane$' >/dev/null 2>&1
}

program_and_check() {
  focus "$window"
  xdotool key --clearmodifiers F4
  wait_for 120 run_ended || fail "$1: no end command reached the target within 120 s"
  test -s "$work/dump.hex" || fail "$1: F4 gave a box instead of a run"
  # The target exits once the window has closed the port.
  wait_for 20 bash -c "! kill -0 $target_pid 2>/dev/null" || fail "$1: the target did not see the port closed"
  local status=0
  wait "$target_pid" || status=$?
  target_pid=""
  ((status == 0)) || fail "$1: korvane-target ended with status $status"
  "$build/tools/korvane-image-check" "$example" "$work/dump.hex" --eeprom || fail "$1: the image differs"
  say "$1: the target holds ışık.hex"
}

close_and_check() {
  focus "$window"
  xdotool key --clearmodifiers F10
  wait_for 30 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "$1: the window did not close on F10"
  app_pid=""
  if ! cmp -s "$app/korvane.ini" <(settings "$folder_win\\ışık.hex"); then
    echo "korvane.ini after the close:" >&2
    od -c "$app/korvane.ini" >&2
    echo "expected:" >&2
    settings "$folder_win\\ışık.hex" | od -c >&2
    fail "$1: korvane.ini does not name ışık.hex in code page 1254"
  fi
  say "$1: F10 wrote korvane.ini, File in code page 1254"
}

# --- F2 with a typed path, F4, F10 -------------------------------------------
start_target
start_window "first start"
focus "$window"
xdotool key --clearmodifiers F2
wait_for 30 find_dialog || fail "no file dialog within 30 s of F2"
say "F2: file dialog $dialog"
# The dialog opens in the folder korvane.ini names, its name box focused and
# empty (korvane.ini names no file).
focus "$dialog"
xdotool type --delay 20 "$folder_win\\ışık.hex"
xdotool key --clearmodifiers Return
# A path the dialog can't find keeps it open with a box of its own.
wait_for 20 dialog_gone || fail "the file dialog did not take the typed path $folder_win\\ışık.hex"
say "typed $folder_win\\ışık.hex into the file dialog"
program_and_check "chosen with F2"
close_and_check "after the first run"

# --- started again: the remembered file ------------------------------------------
start_target
start_window "second start"
program_and_check "after a restart"
close_and_check "after the second run"
say "all steps passed"
