#!/usr/bin/env bash
# The installed manual pages format without a warning, and the page of
# korvane-cli lists exactly the options its --help lists.
#
#   check_man_pages.sh SCRATCH
set -euo pipefail
root="$1/root"
man1="$root/usr/share/man/man1"
fail=0

for page in korvane.1.gz korvane-cli.1.gz; do
  warnings=$(zcat "$man1/$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
  if [[ -n "$warnings" ]]; then
    echo "FAIL: $page: $warnings" >&2
    fail=1
  fi
done

# Words that start with one or two dashes ("-aG" in an example is no option).
options() { grep -oP -- '(?<![\w-])--?[a-z][a-z-]*(?!\w)' | LC_ALL=C sort -u; }
from_help=$("$root/usr/bin/korvane-cli" --help | options)
# Formatted as plain text on long lines, so no option is hyphenated or wrapped.
from_page=$(zcat "$man1/korvane-cli.1.gz" | LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou -rLL=200n -rHY=0 | options)
if [[ "$from_help" != "$from_page" ]]; then
  echo "FAIL: korvane-cli's options differ (- --help, + manual page):" >&2
  diff <(echo "$from_help") <(echo "$from_page") >&2 || true
  fail=1
fi

if ((fail)); then exit 1; fi
echo "manual pages clean; options:" $from_help
