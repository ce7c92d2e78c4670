#!/usr/bin/env bash
# The Windows package's folder and zip carry the version the build was
# configured with (a made-up one here, so nothing hard-coded passes), hold
# both programs, the help, the README as the build configured it and the
# licence, all text with CR LF line ends; the README says the version, the
# licence, where to unzip and how to remove Korvane.
#   package_test.sh SCRIPT MINGW_CC CONFIGURED_README PROJECT_VERSION
set -euo pipefail
script="$1"
cc="$2"
configured_readme="$3"
project_version="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$*" >&2
  exit 1
}

# The README as the build configures it: the project's version, the licence,
# where to unzip, how to remove it.
for text in "Korvane $project_version for Windows (64-bit)" "GPL-3.0-or-later" "LICENSE.txt" \
  "Unzip into a folder of your own (not Program Files): Korvane keeps" \
  "korvane.ini in the folder it is started from." "Removing Korvane" "delete its folder, and any korvane.ini"; do
  grep -qF "$text" "$configured_readme" || fail "README.txt lacks: $text"
done
! grep -qE '@[A-Z_]+@' "$configured_readme" || fail "README.txt keeps a placeholder: $(grep -E '@[A-Z_]+@' "$configured_readme")"

# A build as the package takes it: the two programs somewhere in the tree,
# the configured README, the version in the cache.
build="$work/build"
mkdir -p "$build/app" "$build/cli" "$build/packaging/windows/CMakeFiles"
printf 'int main(void) { return 0; }\n' >"$work/main.c"
"$cc" -O1 "$work/main.c" -o "$build/app/korvane.exe"
"$cc" -O1 "$work/main.c" -o "$build/cli/korvane-cli.exe"
printf 'Korvane 7.3 for Windows\nline two\n' >"$build/packaging/windows/README.txt"
printf 'stale\n' >"$build/packaging/windows/CMakeFiles/README.txt"  # not the configured one
printf 'CMAKE_PROJECT_NAME:STATIC=Korvane\nCMAKE_PROJECT_VERSION:STATIC=7.3\n' >"$build/CMakeCache.txt"

dist="$work/dist"
stage="$(bash "$script" stage "$build" "$dist")"
[ "$stage" = "$dist/korvane-7.3-windows-x64" ] || fail "staged $stage"
[ "$(cd "$stage" && ls | tr '\n' ' ')" = "Korvane.html LICENSE.txt README.txt korvane-cli.exe korvane.exe " ] ||
  fail "folder holds: $(ls "$stage")"
[ "$(cat "$stage/README.txt")" = $'Korvane 7.3 for Windows\r\nline two\r' ] || fail "README.txt: $(od -c "$stage/README.txt")"
[ "$(head -c 200 "$stage/LICENSE.txt" | grep -c $'\r$')" -gt 0 ] || fail "LICENSE.txt without CR LF"

zip_file="$(bash "$script" zip "$stage")"
[ "$zip_file" = "$dist/korvane-7.3-windows-x64.zip" ] || fail "zipped $zip_file"
listing="$(unzip -Z1 "$zip_file" | sort | tr '\n' ' ')"
expected="korvane-7.3-windows-x64/ korvane-7.3-windows-x64/Korvane.html korvane-7.3-windows-x64/LICENSE.txt korvane-7.3-windows-x64/README.txt korvane-7.3-windows-x64/korvane-cli.exe korvane-7.3-windows-x64/korvane.exe "
[ "$listing" = "$expected" ] || fail "zip holds: $listing"

# A build without a version in its cache makes no package.
sed -i '/VERSION/d' "$build/CMakeCache.txt"
if bash "$script" stage "$build" "$work/dist2" 2>"$work/err"; then fail "staged without a version"; fi
grep -q 'no project version' "$work/err" || fail "without a version: $(cat "$work/err")"
[ ! -e "$work/dist2" ] || fail "a folder was made without a version"
echo "ok"
