#!/usr/bin/env bash
# Builds the benchmarks and runs each under Wine, headless; bench.sh <name> runs one (e.g. memory_bench).
# JOBS=<n> builds with at most n compilers at once.
# A benchmark written in Python (bench/<name>.py) starts the host (and the floor server, write_floor_server.exe)
# under Wine and runs its load clients natively; FRAMES_BENCH_ARGS passes it [seconds per row] [soak seconds] [tables].
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}
known=()
for src in bench/*_bench.cxx bench/*_bench.py; do known+=("$(basename "${src%.*}")"); done
names=("$@")
[ ${#names[@]} -eq 0 ] && names=("${known[@]}")
targets=()
for name in "${names[@]}"; do
  if [[ " ${known[*]} " != *" $name "* ]]; then
    echo "bench.sh: no benchmark \"$name\"; the benchmarks: ${known[*]}" >&2
    exit 2
  fi
  if [ -f "bench/$name.py" ]; then targets+=(host write_floor_server storm_client channel_load); else targets+=("$name"); fi
done
cmake/configure.sh "$build"
cmake --build "$build" ${JOBS:+-j "$JOBS"} --target "${targets[@]}"
for name in "${names[@]}"; do
  echo "== $name"
  if [ -f "bench/$name.py" ]; then
    # shellcheck disable=SC2086
    python3 "bench/$name.py" "$PWD/$build/wine" "$PWD/$build/bin/host.exe" "$PWD/tests/wine/run-test.sh" \
      ${FRAMES_BENCH_ARGS:-}
  else
    tests/wine/run-test.sh "$PWD/$build/wine" "$name" "$PWD/$build/bin/$name.exe"
  fi
done
