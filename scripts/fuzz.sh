#!/usr/bin/env bash
# Builds the fuzzers under clang (the sanitized build-asan of scripts/test.sh)
# and runs each for a number of executions from its seed corpus:
#
#   bash scripts/fuzz.sh [RUNS] [NAME...]
#
# RUNS defaults to 10000000 per fuzzer. NAME picks fuzzers by their folder in
# tests/fuzz (hex, ini, ...); without one, every fuzzer there runs. New inputs
# go to a scratch folder, so the corpus in the tree stays as it is; a crash is
# kept in build-asan/fuzz-artifacts/NAME/. Exits non-zero if any fuzzer failed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-10000000}
[ $# -gt 0 ] && shift
if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for dir in tests/fuzz/*/; do
    [ -f "$dir/CMakeLists.txt" ] && names+=("$(basename "$dir")")
  done
fi

CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKORVANE_WERROR=ON -DKORVANE_SANITIZE=ON >/dev/null

failed=()
for name in "${names[@]}"; do
  target=korvane_${name}_fuzzer
  cmake --build build-asan -j2 --target "$target"
  artifacts=build-asan/fuzz-artifacts/$name/
  mkdir -p "$artifacts"
  scratch=$(mktemp -d)
  echo "== $target: $runs runs"
  if ! "build-asan/tests/fuzz/$name/$target" -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$scratch" "tests/fuzz/$name/corpus"; then
    failed+=("$target")
  fi
  rm -rf "$scratch"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
