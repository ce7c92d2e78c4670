#!/usr/bin/env bash
# The resource check of the Windows package: a program with an icon group
# and a version resource of the right version with a copyright passes; one
# that lacks any of these, or carries another version, is refused and what
# it lacks named.
#   resources_check_test.sh SCRIPT MINGW_CC WINDRES
set -euo pipefail
script="$1"
cc="$2"
windres="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A one-image icon file: 1x1, 32 bits.
python3 - "$work/one.ico" <<'PY'
import struct, sys
image = struct.pack("<IiiHHIIiiII", 40, 1, 2, 1, 32, 0, 0, 0, 0, 0, 0) + b"\0\0\0\xff" + b"\0\0\0\0"
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 1, 1, 0, 0, 1, 32, len(image), 22) + image)
PY
printf 'int main(void) { return 0; }\n' >"$work/main.c"

# program NAME ICON(0/1) VERSION COPYRIGHT: NAME.exe with those resources.
program() {
  local name="$1" icon="$2" version="$3" copyright="$4" major minor
  IFS=. read -r major minor <<<"$version"
  {
    echo '#include <winver.h>'
    ((icon)) && echo "1 ICON \"$work/one.ico\""
    if [ -n "$version" ]; then
      echo "VS_VERSION_INFO VERSIONINFO"
      echo "FILEVERSION $major,$minor,0,0"
      echo "PRODUCTVERSION $major,$minor,0,0"
      echo "BEGIN"
      echo '  BLOCK "StringFileInfo"'
      echo "  BEGIN"
      echo '    BLOCK "040904B0"'
      echo "    BEGIN"
      echo "      VALUE \"FileVersion\", \"$version\""
      echo "      VALUE \"ProductVersion\", \"$version\""
      [ -n "$copyright" ] && echo "      VALUE \"LegalCopyright\", \"$copyright\""
      echo "    END"
      echo "  END"
      echo '  BLOCK "VarFileInfo"'
      echo "  BEGIN"
      echo '    VALUE "Translation", 0x409, 1200'
      echo "  END"
      echo "END"
    fi
  } >"$work/$name.rc"
  if ((icon)) || [ -n "$version" ]; then
    "$windres" "$work/$name.rc" -O coff -o "$work/$name.o"
    "$cc" -O1 "$work/main.c" "$work/$name.o" -o "$work/$name.exe"
  else
    "$cc" -O1 "$work/main.c" -o "$work/$name.exe"
  fi
}

program good 1 1.18 "Copyright (C) 2026 Korvane developers"
program no_copyright 1 1.18 ""
program no_icon 0 1.18 "Copyright (C) 2026 Korvane developers"
program old_version 1 1.17 "Copyright (C) 2026 Korvane developers"
program bare 0 "" ""

python3 "$script" 1.18 "$work/good.exe" >"$work/good.out"
grep -q '^good.exe: icon group, version 1.18, Copyright (C) 2026 Korvane developers$' "$work/good.out"

# expect_refused NAME TEXT: the check fails and names what the program lacks.
expect_refused() {
  if python3 "$script" 1.18 "$work/good.exe" "$work/$1.exe" >"$work/$1.out" 2>"$work/$1.err"; then
    echo "$1.exe passed the check" >&2
    exit 1
  fi
  grep -qF "$2" "$work/$1.err" || { echo "$1.exe: expected '$2', got: $(cat "$work/$1.err")" >&2; exit 1; }
  grep -q '^good.exe: icon group' "$work/$1.out"
}
expect_refused no_copyright "no_copyright.exe: no copyright"
expect_refused no_icon "no_icon.exe: no icon group"
expect_refused old_version "old_version.exe: file version 1.17.0.0, not 1.18.0.0; product version 1.17.0.0, not 1.18.0.0; FileVersion '1.17', not '1.18'"
expect_refused bare "bare.exe: no icon group; no version resource"
echo "ok"
