#!/usr/bin/env bash
# The installed desktop entry is valid, starts a program the package holds
# and names an icon the package installs.
#
#   check_desktop_entry.sh SCRATCH APP_ID
set -euo pipefail
root="$1/root"
id="$2"
entry="$root/usr/share/applications/$id.desktop"

report=$(desktop-file-validate "$entry" 2>&1) || { echo "$report" >&2; exit 1; }
# Hints and warnings count too.
if [[ -n "$report" ]]; then
  echo "$report" >&2
  exit 1
fi

value() { sed -n "s/^$1=//p" "$entry"; }
program=$(value Exec | cut -d' ' -f1)
[[ -x "$root/usr/bin/$program" ]] || { echo "Exec names $program, not in usr/bin" >&2; exit 1; }
icon=$(value Icon)
[[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ]] || { echo "no icon $icon" >&2; exit 1; }
[[ "$(value Categories)" == "Development;Electronics;" ]] || { echo "Categories: $(value Categories)" >&2; exit 1; }
grep -q '^Name\[tr\]=' "$entry" && grep -q '^GenericName\[tr\]=' "$entry" || { echo "no Turkish names" >&2; exit 1; }
echo "desktop entry valid: runs $program, icon $icon"
