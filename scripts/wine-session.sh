# What the scripts that run the Windows window under wine share: a folder
# of their own, removed at the end with every process they started; waits
# with a time limit; a virtual display; a new wine prefix; korvane-target
# behind a COM port. Sourced, after the script has defined fail() and set
# build, port and baud.

work="$(mktemp -d /tmp/korvane-wine.XXXXXX)"
xvfb_pid="" target_pid="" app_pid=""
end_wine_session() {
  exec 2>/dev/null  # the shell's notes on the jobs it kills here
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
  for pid in "$app_pid" "$target_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap end_wine_session EXIT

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

# Xvfb, with any further options given; exports DISPLAY.
start_display() {
  Xvfb -displayfd 3 "$@" -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
}

new_wine_prefix() {
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all
  # No Mono or Gecko installer questions in a throw-away prefix.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot -i >/dev/null 2>&1
  wineserver -w
  # Wine draws the GUI face as Tahoma, which a new prefix lacks, and does not
  # look for it in its own fonts folder.
  cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
}

# korvane-target at $baud as $port, its image going to $work/dump.hex once
# the end command comes; sets target_pty.
start_target() {
  rm -f "$work/dump.hex" "$work/target.out"
  "$build/tools/korvane-target" --baud "$baud" --dump "$work/dump.hex" --exit-after-end \
    >"$work/target.out" 2>"$work/target.err" &
  target_pid=$!
  wait_for 10 test -s "$work/target.out" || fail "korvane-target printed no terminal"
  target_pty="$(head -n1 "$work/target.out")"
  # Wine gives COM ports the devices named in its registry; it reads them
  # when its server starts, so the server is stopped after the change.
  wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /t REG_SZ /d "$target_pty" /f >/dev/null 2>&1
  wineserver -k || true
  wineserver -w
}

# The target exits once the window has closed the port; $1 leads the texts.
wait_for_target_end() {
  wait_for 20 bash -c "! kill -0 $target_pid 2>/dev/null" || fail "${1}the target did not see the port closed"
  local status=0
  wait "$target_pid" || status=$?
  target_pid=""
  ((status == 0)) || fail "${1}korvane-target ended with status $status"
}

# No window manager runs on the display: the keys go where the focus is put.
focus() { timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }

# F10 closes $window; $app/korvane.ini must then hold the bytes of the file
# $2. $1 leads the texts.
close_expecting_settings() {
  focus "$window"
  xdotool key --clearmodifiers F10
  wait_for 30 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "${1}the window did not close on F10"
  app_pid=""
  if ! cmp -s "$app/korvane.ini" "$2"; then
    echo "korvane.ini after the close:" >&2
    od -c "$app/korvane.ini" >&2
    echo "expected:" >&2
    od -c "$2" >&2
    fail "${1}korvane.ini does not hold the settings expected"
  fi
}
