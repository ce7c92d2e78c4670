#!/usr/bin/env bash
# The DLL check of the Windows package: a statically linked program passes,
# also one that imports an API set; one that needs the compiler's own
# runtime DLL beside it is refused and named, also after a good one.
#   imports_check_test.sh SCRIPT MINGW_CXX
set -euo pipefail
script="$1"
cxx="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '#include <iostream>\nint main() { std::cout << "hello\\n"; }\n' >"$work/hello.cpp"
"$cxx" -O1 -static "$work/hello.cpp" -o "$work/static.exe"
"$cxx" -O1 "$work/hello.cpp" -o "$work/shared.exe"
printf '#include <windows.h>\nint main() { LONG v = 0; WakeByAddressAll(&v); return 0; }\n' >"$work/apiset.cpp"
"$cxx" -O1 -static "$work/apiset.cpp" -o "$work/apiset.exe" -lsynchronization

bash "$script" "$work/static.exe" "$work/apiset.exe" >"$work/static.out"
grep -q 'static.exe: imports only system DLLs: .*KERNEL32.dll' "$work/static.out"
grep -q 'apiset.exe: imports only system DLLs: .*api-ms-win-core-synch-l1-2-0.dll' "$work/static.out"

if bash "$script" "$work/static.exe" "$work/shared.exe" 2>"$work/shared.err"; then
  echo "a program that needs libstdc++-6.dll passed" >&2
  exit 1
fi
grep -q 'shared.exe needs DLLs that are not the system.s: .*libstdc++-6.dll' "$work/shared.err"
echo "ok"
