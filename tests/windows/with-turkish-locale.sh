#!/usr/bin/env bash
# with-turkish-locale.sh CODE_PAGE_PROBE.exe COMMAND [ARGS...]
#
# Runs COMMAND with wine in a Turkish locale: tr_TR.UTF-8 compiled with
# localedef into a folder of this run's own (LOCPATH), LANG set to it. Wine
# takes the Windows locale and its ANSI code page from the Unix locale of
# each program it starts; the probe, a Windows program printing GetACP(),
# must answer 1254 before COMMAND runs. The folder is removed afterwards.
# WINE names the program.
set -euo pipefail

probe=$1
shift
wine=${WINE:-wine}
locales=$(mktemp -d)
trap 'rm -rf "$locales"' EXIT

localedef -i tr_TR -f UTF-8 "$locales/tr_TR.UTF-8" >/dev/null 2>&1 ||
  { echo "localedef could not compile tr_TR.UTF-8" >&2; exit 1; }
unset LC_ALL LC_CTYPE LANGUAGE
export LOCPATH=$locales LANG=tr_TR.UTF-8

code_page=$("$wine" "$probe" | tr -d '\r')
if [ "$code_page" != 1254 ]; then
  echo "wine's ANSI code page is '$code_page' in $LANG, not 1254" >&2
  exit 1
fi
echo "wine's ANSI code page: $code_page"
"$@"
