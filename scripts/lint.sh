#!/usr/bin/env bash
# Checks the code's layout (.clang-format) and names (.clang-tidy) without
# changing a file; prints what differs and exits non-zero if anything does.
#   bash scripts/lint.sh [FILE...]      (default: every .cpp and .h in git)
# clang-tidy reads the compile database of BUILD_DIR (default: build), which
# is configured and built first so that generated headers exist.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"

if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi

status=0
echo "== clang-format"
clang-format --dry-run --Werror "${files[@]}" || status=1

[ -f "$build/build.ninja" ] || bash scripts/configure.sh "$build" >/dev/null
cmake --build "$build" -j2 >/dev/null
# Only sources the build compiles have a command line (headers are checked
# through them): the Windows backend and the clang-only fuzzers are left out
# of other builds.
database="$build/compile_commands.json"
mapfile -t sources < <(for f in "${files[@]}"; do
  [[ "$f" == *.cpp ]] && grep -qF "\"file\": \"$PWD/$f\"" "$database" && echo "$f"
done)
echo "== clang-tidy (${#sources[@]} files)"
if ((${#sources[@]})); then
  printf '%s\0' "${sources[@]}" |
    xargs -0 -n 4 -P 2 clang-tidy -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null || status=1
fi
exit $status
