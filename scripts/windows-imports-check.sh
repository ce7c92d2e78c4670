#!/usr/bin/env bash
# Checks that Windows programs import only the system's own DLLs, so they
# run without any DLL beside them. A system DLL is one that wine provides
# as its own (wine implements Windows' system DLLs and nothing else), or an
# API set (api-ms-win-*, ext-ms-win-*), which the loader maps to one.
#   scripts/windows-imports-check.sh PROGRAM.exe...
set -euo pipefail

kernel32="$(dpkg -L libwine 2>/dev/null | grep -m1 '/x86_64-windows/kernel32\.dll$' || true)"
if [ -z "$kernel32" ]; then
  echo "wine's own DLLs not found (package libwine, installed by scripts/install-windows-deps.sh)" >&2
  exit 1
fi
system_dlls="$(dirname "$kernel32")"

status=0
for exe in "$@"; do
  mapfile -t dlls < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  if ((${#dlls[@]} == 0)); then
    echo "$exe: no imports found; not a Windows program?" >&2
    status=1
    continue
  fi
  foreign=()
  for dll in "${dlls[@]}"; do
    lower="${dll,,}"
    case "$lower" in
      api-ms-win-*.dll | ext-ms-win-*.dll) continue ;;
    esac
    [ -e "$system_dlls/$lower" ] || foreign+=("$dll")
  done
  if ((${#foreign[@]})); then
    echo "$exe needs DLLs that are not the system's: ${foreign[*]}" >&2
    status=1
  else
    echo "$(basename "$exe"): imports only system DLLs: ${dlls[*]}"
  fi
done
exit "$status"
