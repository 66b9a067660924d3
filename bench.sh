#!/usr/bin/env bash
# Builds the benchmarks and runs each under Wine, headless; bench.sh <name> runs one (e.g. memory_bench).
# JOBS=<n> builds with at most n compilers at once.
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}
known=()
for src in bench/*_bench.cxx; do known+=("$(basename "$src" .cxx)"); done
names=("$@")
[ ${#names[@]} -eq 0 ] && names=("${known[@]}")
for name in "${names[@]}"; do
  if [[ " ${known[*]} " != *" $name "* ]]; then
    echo "bench.sh: no benchmark \"$name\"; the benchmarks: ${known[*]}" >&2
    exit 2
  fi
done
cmake/configure.sh "$build"
cmake --build "$build" ${JOBS:+-j "$JOBS"} --target "${names[@]}"
for name in "${names[@]}"; do
  echo "== $name"
  tests/wine/run-test.sh "$PWD/$build/wine" "$name" "$PWD/$build/bin/$name.exe"
done
