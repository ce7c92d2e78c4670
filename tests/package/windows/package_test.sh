#!/usr/bin/env bash
# The Windows package's folder and zip carry the version the build was
# configured with (a made-up one here, so nothing hard-coded passes), hold
# both programs, the help, the README as the build configured it, the
# licence, the notices of what the static Qt brings, the bootloader
# catalogue with its MIT licence and SOURCE.txt, all text with CR LF line
# ends; the source goes beside the zip; the README says the version, the
# licence, where to unzip, how to remove Korvane and where the source is;
# and the package's check fails when any of that is missing.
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
  "korvane.ini in the folder it is started from." "Removing Korvane" "delete its folder, and any korvane.ini" \
  "firmware\\ " "firmware\\LICENSE.txt" "THIRD-PARTY-NOTICES.txt" "SOURCE.txt" \
  "korvane-$project_version-source.tar.gz"; do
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
printf 'stale\n' >"$build/packaging/windows/CMakeFiles/README.txt"  # not the configured one
printf 'CMAKE_PROJECT_NAME:STATIC=Korvane\nCMAKE_PROJECT_VERSION:STATIC=7.3\n' >"$build/CMakeCache.txt"
# The README the package takes: the configured one with the made-up version.
sed "s/$project_version/7.3/g" "$configured_readme" >"$build/packaging/windows/README.txt"

# A static Qt as scripts/build-qt-windows.sh leaves it: the stamp in the
# prefix, the Debian source beside it with the libraries' attributions.
qt="$work/qt/prefix"
mkdir -p "$qt" "$work/qt/src"
echo "qt6-base 9.9+dfsg-1; options" >"$qt/korvane-qt.stamp"
printf 'Source: qt6-base\nVersion: 9.9+dfsg-1\nChecksums-Sha256:\n 0123 45 qt6-base_9.9+dfsg.orig.tar.xz\nFiles:\n' \
  >"$work/qt/src/qt6-base_9.9+dfsg-1.dsc"
for library in zlib libpng freetype harfbuzz-ng pcre2 double-conversion; do
  folder="$work/qt/src/qt6-base-9.9+dfsg/src/3rdparty/$library"
  mkdir -p "$folder"
  printf '{ "Name": "The %s library", "Version": "1.0", "License": "Some",\n  "LicenseFile": "LICENSE" }\n' \
    "$library" >"$folder/qt_attribution.json"
  printf 'Copyright the %s authors.\nPermission is granted\nto use it\nso long as this stays.\n' "$library" \
    >"$folder/LICENSE"
done
catalogue="$work/catalogue"
mkdir -p "$catalogue"
printf 'chip\tcrystal\n' >"$catalogue/index.tsv"
printf ':00000001FF\n' >"$catalogue/korvane-bootloader-16F877A-20MHz-19200.hex"

dist="$work/dist"
stage="$(bash "$script" stage "$build" "$dist" "$qt" "$catalogue")"
[ "$stage" = "$dist/korvane-7.3-windows-x64" ] || fail "staged $stage"
[ "$(cd "$stage" && ls | tr '\n' ' ')" = \
  "Korvane.html LICENSE.txt README.txt SOURCE.txt THIRD-PARTY-NOTICES.txt firmware korvane-cli.exe korvane.exe " ] ||
  fail "folder holds: $(ls "$stage")"
[ "$(cd "$stage/firmware" && ls | tr '\n' ' ')" = "LICENSE.txt index.tsv korvane-bootloader-16F877A-20MHz-19200.hex " ] ||
  fail "firmware holds: $(ls "$stage/firmware")"
cmp -s <(sed 's/$/\r/' "$configured_readme" | sed "s/$project_version/7.3/g") "$stage/README.txt" ||
  fail "README.txt: $(diff <(sed "s/$project_version/7.3/g" "$configured_readme") <(tr -d '\r' <"$stage/README.txt"))"
for text in LICENSE.txt THIRD-PARTY-NOTICES.txt SOURCE.txt firmware/LICENSE.txt; do
  [ "$(head -c 200 "$stage/$text" | grep -c $'\r$')" -gt 0 ] || fail "$text without CR LF"
done
grep -q "Permission is hereby granted" "$stage/firmware/LICENSE.txt" || fail "firmware/LICENSE.txt is no MIT licence"
grep -q "^Copyright the pcre2 authors." "$stage/THIRD-PARTY-NOTICES.txt" || fail "no PCRE2 licence in the notices"
grep -q "qt6-base, version 9.9+dfsg-1" "$stage/SOURCE.txt" || fail "SOURCE.txt: $(cat "$stage/SOURCE.txt")"
grep -q "qt6-base_9.9+dfsg.orig.tar.xz" "$stage/SOURCE.txt" || fail "SOURCE.txt names no Qt source file"

zip_file="$(bash "$script" zip "$stage")"
[ "$zip_file" = "$dist/korvane-7.3-windows-x64.zip" ] || fail "zipped $zip_file"
listing="$(unzip -Z1 "$zip_file" | sort | tr '\n' ' ')"
expected="korvane-7.3-windows-x64/ korvane-7.3-windows-x64/Korvane.html korvane-7.3-windows-x64/LICENSE.txt korvane-7.3-windows-x64/README.txt korvane-7.3-windows-x64/SOURCE.txt korvane-7.3-windows-x64/THIRD-PARTY-NOTICES.txt korvane-7.3-windows-x64/firmware/ korvane-7.3-windows-x64/firmware/LICENSE.txt korvane-7.3-windows-x64/firmware/index.tsv korvane-7.3-windows-x64/firmware/korvane-bootloader-16F877A-20MHz-19200.hex korvane-7.3-windows-x64/korvane-cli.exe korvane-7.3-windows-x64/korvane.exe "
[ "$listing" = "$expected" ] || fail "zip holds: $listing"

# The check wants the source beside the zip.
if bash "$script" check "$zip_file" 2>"$work/err"; then fail "checked without the source beside the zip"; fi
grep -q "korvane-7.3-source.tar.gz beside the zip" "$work/err" || fail "without the source: $(cat "$work/err")"
archive="$(bash "$script" source "$stage")"
[ "$archive" = "$dist/korvane-7.3-source.tar.gz" ] || fail "source in $archive"
tree_files="$(tar -tzf "$archive")"
grep -qx "korvane-7.3/firmware/bootloader.asm" <<<"$tree_files" || fail "the archive holds no tree"
! grep -qE '^korvane-7.3/(build[^/]*|dist|\.git)/' <<<"$tree_files" || fail "the archive holds builds or .git"
cmp -s "$stage/SOURCE.txt" "$dist/korvane-7.3-windows-x64-source.txt" || fail "no SOURCE.txt beside the zip"
bash "$script" check "$zip_file" >"$work/out" || fail "the check failed: $(cat "$work/out")"

# And it fails for each thing taken away.
for gone in THIRD-PARTY-NOTICES.txt firmware/LICENSE.txt SOURCE.txt firmware; do
  rm -rf "$work/copy"
  cp -r "$stage" "$work/copy"
  rm -r "${work:?}/copy/$gone"
  mkdir -p "$work/d"
  rm -rf "$work/d/korvane-7.3-windows-x64" "$work/d/korvane-7.3-windows-x64.zip"
  mv "$work/copy" "$work/d/korvane-7.3-windows-x64"
  cp "$archive" "$dist/korvane-7.3-windows-x64-source.txt" "$work/d/"
  smaller="$(bash "$script" zip "$work/d/korvane-7.3-windows-x64")"
  if bash "$script" check "$smaller" 2>"$work/err"; then fail "checked without $gone"; fi
  grep -q "lacks: .*$gone" "$work/err" || fail "without $gone: $(cat "$work/err")"
done
# A README that still points at a made-up address.
rm -rf "$work/d/korvane-7.3-windows-x64"
cp -r "$stage" "$work/d/korvane-7.3-windows-x64"
printf 'the source is at https://korvane.example.org/\r\n' >>"$work/d/korvane-7.3-windows-x64/README.txt"
smaller="$(bash "$script" zip "$work/d/korvane-7.3-windows-x64")"
if bash "$script" check "$smaller" 2>"$work/err"; then fail "checked with a made-up address"; fi

# A build without a version in its cache makes no package.
sed -i '/VERSION/d' "$build/CMakeCache.txt"
if bash "$script" stage "$build" "$work/dist2" "$qt" "$catalogue" 2>"$work/err"; then fail "staged without a version"; fi
grep -q 'no project version' "$work/err" || fail "without a version: $(cat "$work/err")"
[ ! -e "$work/dist2" ] || fail "a folder was made without a version"
echo "ok"
