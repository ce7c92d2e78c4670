#!/usr/bin/env bash
# The packaged programs are built with Debian's hardening flags: position
# independent, stack protector, fortified libc calls, read-only relocations
# and immediate binding, as hardening-check (devscripts) reads them from the
# unpacked binaries.
#
#   check_hardening.sh SCRATCH COMPILER
#
# Control flow protection (x86 IBT and SHSTK) is marked on a program only when
# every object linked into it carries the mark, the C start files included.
# Debian 12's Scrt1.o does not, so no program linked there has it (its own
# /usr/bin/ls neither): it is required only where the start files have it.
set -euo pipefail
bin="$1/root/usr/bin"
compiler="$2"
options=()
start_file=$("$compiler" -print-file-name=Scrt1.o)
if ! readelf -n "$start_file" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
  echo "$start_file has no control flow protection: hardening-check --nocfprotection"
  options+=(--nocfprotection)
fi
fail=0
for program in korvane korvane-cli; do
  status=0
  report=$(hardening-check "${options[@]}" "$bin/$program" 2>&1) || status=$?
  echo "$report"
  if ((status != 0)); then
    echo "FAIL: hardening-check $program exited with $status" >&2
    fail=1
  fi
done
exit "$fail"
