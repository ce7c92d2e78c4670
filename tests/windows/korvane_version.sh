#!/usr/bin/env bash
# korvane_version.sh KORVANE_EXE CONSOLE_PROBE_EXE
#
# korvane.exe --version under wine: into a pipe and a file, and in a
# console, the one console_probe.exe has (wine gives one to a program
# started on a terminal, here script's) and starts korvane.exe in. WINE
# names the program.
set -euo pipefail

korvane=$1 probe=$2
wine=${WINE:-wine}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED $case_name: $*" >&2
  failures=$((failures + 1))
}

case_name=pipe
out=$("$wine" "$korvane" --version | cat)
[[ "$out" == "korvane "[0-9]* ]] || fail "printed '$out'"
version=$out
case_name=file
"$wine" "$korvane" --version >"$work/version.txt"
[ "$(cat "$work/version.txt")" = "$version" ] || fail "wrote '$(cat "$work/version.txt")'"

case_name=console
script -qec "$(printf "'%s' " "$wine" "$probe" "$work/console" 100 wait "$korvane" --version)" /dev/null \
  >"$work/typescript" 2>&1 || true
grep -qF "exit=0" "$work/console" 2>/dev/null || fail "the probe says: $(cat "$work/console" 2>/dev/null)"
grep -qF "$version" "$work/typescript" || fail "not in the console: $(cat -v "$work/typescript")"
echo "$case_name: $(tr '\n' ' ' <"$work/console")"

[ "$failures" = 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
echo "all cases passed"
