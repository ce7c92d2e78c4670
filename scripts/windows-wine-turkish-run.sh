#!/usr/bin/env bash
# Runs the Windows window under wine in a Turkish locale (ANSI code page
# 1254), started in the folder "Türkçe ğüşıöç İĞŞ" whose korvane.ini names
# that folder in code page 1254 and gives the port and the rate: F2 with the
# file name "ışık.hex" typed into the file dialog, F4 programs the virtual
# PIC, F10 saves korvane.ini; started again, F4 programs the remembered file
# once more. Checks both images against the example, korvane.ini's bytes in
# code page 1254, and that no run began at the wrong time.
#
#   scripts/windows-wine-turkish-run.sh KORVANE.EXE CODE_PAGE_PROBE.EXE
#
# Needs the Linux build's korvane-target and korvane-image-check (BUILD_DIR,
# default build) and localedef. Everything else lives in a temporary folder:
# the X display, the compiled locale, a new wine prefix, the program's folder.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exe="$(realpath "$1")"
probe="$(realpath "$2")"
build="${BUILD_DIR:-$repo/build}"
example="$repo/docs/examples/blink.hex"
port=COM3
baud=9600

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
fail() {
  echo "turkish wine run: $*" >&2
  [ -s "$work/target.err" ] && sed 's/^/  target: /' "$work/target.err" >&2
  exit 1
}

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
mkdir "$work/locales"
localedef -i tr_TR -f UTF-8 "$work/locales/tr_TR.UTF-8" >/dev/null 2>&1 || fail "localedef could not compile tr_TR.UTF-8"
unset LC_ALL LC_CTYPE LANGUAGE
export LOCPATH="$work/locales" LANG=tr_TR.UTF-8

# --- display and wine prefix -------------------------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1
wineserver -w
cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
code_page="$(wine "$probe" | tr -d '\r')"
[ "$code_page" = 1254 ] || fail "wine's ANSI code page is '$code_page' in $LANG, not 1254"
say "wine's ANSI code page: $code_page"

# --- the program's folder ----------------------------------------------------
app="$work/Türkçe ğüşıöç İĞŞ"
mkdir "$app"
cp "$exe" "$app/korvane.exe"
cp "$repo/docs/Korvane.html" "$app/"
cp "$example" "$app/ışık.hex"
folder_win="$(winepath -w "$app" 2>/dev/null | tr -d '\r')"
cp1254() { iconv -f UTF-8 -t CP1254; }
# korvane.ini as Windows keeps it: File in code page 1254.
settings() {
  printf '[Setup]\r\nFile=%s\r\nPort=%s\r\nSpeed=%s\r\nEeprom=1\r\n' "$(printf '%s' "$1" | cp1254)" "$port" "$baud"
}
settings "$folder_win\\" >"$app/korvane.ini"
say "started in $folder_win"

# --- the virtual target --------------------------------------------------------
start_target() {
  rm -f "$work/dump.hex" "$work/target.out"
  "$build/tools/korvane-target" --baud "$baud" --dump "$work/dump.hex" --exit-after-end \
    >"$work/target.out" 2>"$work/target.err" &
  target_pid=$!
  wait_for 10 test -s "$work/target.out" || fail "korvane-target printed no terminal"
  local pty
  pty="$(head -n1 "$work/target.out")"
  wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /t REG_SZ /d "$pty" /f >/dev/null 2>&1
  wineserver -k || true
  wineserver -w
}

start_window() {
  (cd "$app" && exec wine korvane.exe >"$work/app.log" 2>&1) &
  app_pid=$!
  find_window() { xdotool search --onlyvisible --name '^Korvane [0-9]' >"$work/window" 2>/dev/null; }
  wait_for 90 find_window || fail "the window did not appear within 90 s"
  window="$(head -n1 "$work/window")"
  sleep 2  # the first paint
  focus "$window"
}

focus() { timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }

program_and_check() {
  focus "$window"
  xdotool key --clearmodifiers F4
  wait_for 120 test -s "$work/dump.hex" || fail "$1: no end command reached the target within 120 s"
  wait_for 20 bash -c "! kill -0 $target_pid 2>/dev/null" || fail "$1: the target did not see the port closed"
  wait "$target_pid" || fail "$1: korvane-target ended with an error"
  target_pid=""
  "$build/tools/korvane-image-check" "$example" "$work/dump.hex" --eeprom || fail "$1: the image differs"
  say "$1: the target holds ışık.hex"
}

close_and_check() {
  sleep 1
  focus "$window"
  xdotool key --clearmodifiers F10
  wait_for 30 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "$1: the window did not close on F10"
  app_pid=""
  if ! cmp -s "$app/korvane.ini" <(settings "$folder_win\\ışık.hex"); then
    od -c "$app/korvane.ini" >&2
    fail "$1: korvane.ini does not name ışık.hex in code page 1254"
  fi
  say "$1: korvane.ini names ışık.hex in code page 1254"
}

# --- F2 with a typed name, F4, F10 -------------------------------------------
start_target
start_window
xdotool key --clearmodifiers F2
find_dialog() { xdotool search --onlyvisible --name '^(Open|Aç)$' >"$work/dialog" 2>/dev/null; }
wait_for 30 find_dialog || fail "no file dialog on F2"
dialog="$(head -n1 "$work/dialog")"
sleep 2
focus "$dialog"
# The dialog opens in the folder korvane.ini names, its name box focused.
xdotool type --delay 100 'ışık.hex'
xdotool key --clearmodifiers Return
wait_for 20 bash -c "! xdotool search --onlyvisible --name '^(Open|Aç)$' >/dev/null 2>&1" ||
  fail "the file dialog did not take ışık.hex"
program_and_check "chosen with F2"
close_and_check "after the first run"

# --- started again: the remembered file ------------------------------------------
start_target
start_window
program_and_check "after a restart"
close_and_check "after the second run"
say "all steps passed"
