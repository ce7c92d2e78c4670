#!/usr/bin/env bash
# The .deb holds the two programs and their desktop files, nothing of the
# development tools; its control data names the runtime libraries, no -dev
# package and no maintainer script, and tells about the dialout group.
#
#   check_package_contents.sh SCRATCH VERSION APP_ID [CATALOGUE_FOLDER]
#
# CATALOGUE_FOLDER, the bootloader catalogue the build assembled, is given
# when gpasm was there: each of its files must be in usr/share/korvane/firmware.
set -euo pipefail
scratch="$1"
version="$2"
id="$3"
catalogue="${4:-}"
deb="$scratch/out/korvane.deb"
fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

expected=(
  "usr/bin/korvane"
  "usr/bin/korvane-cli"
  "usr/share/applications/$id.desktop"
  "usr/share/metainfo/$id.metainfo.xml"
  "usr/share/icons/hicolor/scalable/apps/$id.svg"
  "usr/share/korvane/Korvane.html"
  "usr/share/doc/korvane/copyright"
  "usr/share/man/man1/korvane.1.gz"
  "usr/share/man/man1/korvane-cli.1.gz"
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
if [[ -n "$catalogue" ]]; then
  [[ -f "$catalogue/index.tsv" ]] || problem "no catalogue index in $catalogue"
  while IFS= read -r name; do
    expected+=("usr/share/korvane/firmware/$name")
  done < <(cd "$catalogue" && find . -maxdepth 1 -type f | sed 's|^\./||')
fi
actual=$(cd "$scratch/root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
if [[ "$actual" != "$wanted" ]]; then
  problem "the package's files differ from the expected list (- expected, + packaged):"
  diff <(echo "$wanted") <(echo "$actual") >&2 || true
fi

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == korvane ]] || problem "Package is '$(field Package)'"
[[ "$(field Version)" == "$version" ]] || problem "Version is '$(field Version)', not $version"
depends=$(field Depends)
# The package names alone, one a line, without versions or alternatives.
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/[[:space:]]//g')
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
  grep -qx -- "$lib" <<<"$names" || problem "Depends lacks $lib: $depends"
done
[[ "$depends" != *-dev* ]] || problem "Depends names a development package: $depends"
[[ "$(field Description)" == *"dialout"* ]] || problem "the description does not mention the dialout group"

scripts=$(cd "$scratch/control" && ls | grep -Ev '^(control|md5sums)$' || true)
[[ -z "$scripts" ]] || problem "unexpected control files: $scripts"

for program in korvane korvane-cli; do
  [[ -x "$scratch/root/usr/bin/$program" ]] || problem "usr/bin/$program is not executable"
done

if ((fail)); then exit 1; fi
echo "package contents and control data as expected; Depends: $depends"
