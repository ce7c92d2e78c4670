#!/usr/bin/env bash
# Runs the Windows window under wine in a Turkish locale (ANSI code page
# 1254), as a Turkish user would, in two working folders, each with a
# korvane.ini giving the port and the rate: "Türkçe ğüşıöç İĞŞ", whose
# korvane.ini names that folder in code page 1254, and "Прошивка", whose
# letters code page 1254 can't hold. In each: F2 opens the file dialog (the
# native one: Qt's Windows dialog helper on wine's own file dialog), the
# full path of "ışık.hex" in that folder is typed into its name box, F4
# programs the virtual PIC, F10 saves korvane.ini; started again, F4
# programs the remembered file once more, and F10 saves it again. Checks
# every image word for word against the example, and korvane.ini's bytes
# after each close: File in code page 1254 for the Turkish folder, UTF-8
# after the UTF-8 byte order mark for the Cyrillic one.
#
#   scripts/windows-wine-turkish-run.sh KORVANE.EXE CODE_PAGE_PROBE.EXE SCREENSHOT.png
#
# On a failure it prints the windows on the display and writes the screen
# to SCREENSHOT.png. Needs the Linux build's korvane-target and
# korvane-image-check (BUILD_DIR, default build), localedef, and python3
# (it sets keys through libX11). Everything else lives in a temporary
# folder: the X display, the compiled locale, a new wine prefix, the
# program's folders.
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

source "$repo/scripts/wine-session.sh"

# --- the Turkish locale --------------------------------------------------------
# Wine takes the Windows locale, and so the ANSI code page, from the Unix
# locale; tr_TR.UTF-8 is compiled into a folder of this run's own.
mkdir "$work/locales"
localedef -i tr_TR -f UTF-8 "$work/locales/tr_TR.UTF-8" >/dev/null 2>&1 || fail "localedef could not compile tr_TR.UTF-8"
unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE
export LOCPATH="$work/locales" LANG=tr_TR.UTF-8

# --- display and wine prefix -------------------------------------------------
turkish="Türkçe ğüşıöç İĞŞ" cyrillic="Прошивка" hex_name="ışık.hex"
# -noreset: the keyboard map set below would go with the server's reset
# when its last client leaves (as wine's do at each restart of its server).
start_display -noreset
new_wine_prefix
code_page="$(wine "$probe" 2>/dev/null | tr -d '\r')"
[ "$code_page" = 1254 ] || fail "wine's ANSI code page is '$code_page' in $LANG, not 1254"
say "wine's ANSI code page: $code_page, display $DISPLAY"

# Gives the letters of $1 that the keyboard lacks keys of their own, two to
# a key (the second with Shift), before wine reads the keyboard. Else
# xdotool would give each such letter a spare key just for its press and
# take it back at once, and wine, which looks the key up again later, drops
# the letter now and then. The keys are those without any symbol at the
# first call, the lowest first, the same ones at each call: wine gives keys
# it can't place in its keyboard layouts virtual key codes from a small
# pool, in the order of their key codes (with one letter a key, the letters
# on the eighth and ninth keys were lost; each path here needs five keys).
letter_keys() {
  python3 - "$1" "$work/free-keys" <<'KEYS' || fail "could not give the letters of $1 keys of their own"
import ctypes
import os
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

# Each letter as its keysym of old (a Latin-1 one is its own code), which
# wine's keyboard layouts know and xdotool looks up too.
LEGACY = {
    "ğ": 0x2BB, "Ğ": 0x2AB, "ş": 0x1BA, "Ş": 0x1AA, "ı": 0x2B9, "İ": 0x2A9,
    "а": 0x6C1, "в": 0x6D7, "и": 0x6C9, "к": 0x6CB, "о": 0x6CF, "п": 0x6D0, "П": 0x6F0, "р": 0x6D2, "ш": 0x6DB,
}


def keysym(letter):
    code = ord(letter)
    if 0xA0 <= code <= 0xFF:
        return code
    if letter not in LEGACY:
        sys.exit("no keysym for %r" % letter)
    return LEGACY[letter]


def keymap(display, low, high):
    per = ctypes.c_int()
    syms = x11.XGetKeyboardMapping(display, low, high - low + 1, ctypes.byref(per))
    table = {code: [syms[(code - low) * per.value + i] for i in range(per.value)] for code in range(low, high + 1)}
    x11.XFree(syms)
    return table


text, saved = sys.argv[1], sys.argv[2]
letters = sorted({keysym(c) for c in text if ord(c) > 0x7E})
pairs = [letters[i:i + 2] * (2 if len(letters[i:i + 2]) == 1 else 1) for i in range(0, len(letters), 2)]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
low, high = ctypes.c_int(), ctypes.c_int()
x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
table = keymap(display, low.value, high.value)
if not os.path.exists(saved):
    with open(saved, "w") as out:
        out.write(" ".join(str(code) for code in range(low.value, high.value + 1) if not any(table[code])))
free = [int(code) for code in open(saved).read().split()]
if len(free) < len(pairs):
    sys.exit("only %d free keys for %d letters" % (len(free), len(letters)))
for code, pair in zip(free, pairs):
    x11.XChangeKeyboardMapping(display, code, 2, (ctypes.c_ulong * 2)(*pair), 1)
x11.XSync(display, 0)
table = keymap(display, low.value, high.value)
x11.XCloseDisplay(display)
for code, pair in zip(free, pairs):
    if table[code][:2] != pair:
        sys.exit("key %d reads back as %s, not %s" % (code, table[code][:2], pair))
KEYS
}

# --- korvane.ini ----------------------------------------------------------------
# As Windows keeps it; $1 is File's bytes.
settings() { printf '[Setup]\r\nFile=%s\r\nPort=%s\r\nSpeed=%s\r\nEeprom=1\r\n' "$1" "$port" "$baud"; }
in_code_page() { printf '%s' "$1" | iconv -f UTF-8 -t CP1254; }
# A path code page 1254 can't hold: UTF-8 after the byte order mark.
marked_utf8() { printf '\xEF\xBB\xBF%s' "$1"; }

# --- the window ----------------------------------------------------------------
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
# It has no title: Qt gives it the file dialog's own, which is empty here;
# so it is found by its size.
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
  wait_for_target_end "$1: "
  "$build/tools/korvane-image-check" "$example" "$work/dump.hex" --eeprom || fail "$1: the image differs"
  say "$1: the target holds ışık.hex"
}

close_and_check() {
  settings "$expected_file" >"$work/expected.ini"
  close_expecting_settings "$1: " "$work/expected.ini"
  say "$1: F10 wrote korvane.ini, File as $expected_form"
}

# One working folder: korvane.ini there with $2 as File; F2 with the typed
# path of ışık.hex, F4, F10, started again, F4, F10; korvane.ini's File
# must then be $3 ($4 says what that is).
in_folder() {
  app="$work/$1"
  mkdir "$app"
  cp "$exe" "$app/korvane.exe"
  cp "$repo/docs/Korvane.html" "$app/"
  cp "$example" "$app/$hex_name"
  folder_win="$(winepath -w "$app" 2>/dev/null | tr -d '\r')"
  local file_win="$folder_win\\$hex_name"
  settings "$2" >"$app/korvane.ini"
  expected_file="$3" expected_form="$4"
  say "in $folder_win, $port at $baud baud"
  letter_keys "$file_win"

  start_target
  start_window "$1, first start"
  focus "$window"
  xdotool key --clearmodifiers F2
  wait_for 30 find_dialog || fail "$1: no file dialog within 30 s of F2"
  say "F2: file dialog $dialog"
  # The dialog opens with its name box focused. A path it can't find keeps
  # it open, with a box of its own.
  focus "$dialog"
  xdotool type --delay 50 "$file_win"
  xdotool key --clearmodifiers Return
  wait_for 20 dialog_gone || fail "$1: the file dialog did not take the typed path $file_win"
  say "typed $file_win into the file dialog"
  program_and_check "$1, chosen with F2"
  close_and_check "$1, after the first run"

  start_target
  start_window "$1, second start"
  program_and_check "$1, after a restart"
  close_and_check "$1, after the second run"
}

# --- the Turkish folder: korvane.ini names it in code page 1254 ----------------
turkish_win="$(winepath -w "$work/$turkish" 2>/dev/null | tr -d '\r')"
in_folder "$turkish" "$(in_code_page "$turkish_win\\")" "$(in_code_page "$turkish_win\\ışık.hex")" "code page 1254"

# --- a folder code page 1254 can't hold ----------------------------------------
cyrillic_win="$(winepath -w "$work/$cyrillic" 2>/dev/null | tr -d '\r')"
in_folder "$cyrillic" "" "$(marked_utf8 "$cyrillic_win\\ışık.hex")" "UTF-8 after the byte order mark"
say "all steps passed"
