#!/usr/bin/env bash
# Builds the library, the stand-ins and the tests (warnings are errors), runs
# every test under Wine, and lists at the end the tests that skipped and why.
# JOBS=<n> builds and runs at most n at once (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
cmake/configure.sh "$build"
cmake --build "$build" -j "$jobs"
mkdir -p "$build/wine"
marker=$build/wine/.test-run
touch "$marker"
status=0
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 900) || status=$?
# CTest reports a program whose tests skipped as passed: the reasons are in the programs' reports, which go
# below; the list stays in $build/skipped-tests.txt, where skipped.py points once they are gone.
python3 tests/wine/skipped.py "$build/wine" "$marker" | tee "$build/skipped-tests.txt" || true
# The reports of programs that passed (a failed one keeps its prefix beside its report) have been read;
# the hosts' output files that tests keep are only of use when something failed.
for report in "$build"/wine/*.xml; do
  [ -f "$report" ] && [ ! -d "${report%.xml}" ] && [ "$report" -nt "$marker" ] && rm -f "$report"
done
[ $status -eq 0 ] && rm -f "$build"/wine/*.txt
exit $status
