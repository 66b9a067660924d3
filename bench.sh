#!/usr/bin/env bash
# Builds the benchmarks and runs each under Wine, headless; bench.sh <name> runs one (e.g. memory_bench).
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}
cmake/configure.sh "$build"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in bench/*_bench.cxx; do names+=("$(basename "$src" .cxx)"); done
fi
cmake --build "$build" --target "${names[@]}"
for name in "${names[@]}"; do
  echo "== $name"
  tests/wine/run-test.sh "$PWD/$build/wine" "$name" "$PWD/$build/bin/$name.exe"
done
