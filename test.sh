#!/usr/bin/env bash
# Builds the library, the stand-ins and the tests (warnings are errors), runs
# every test under Wine, and lists at the end the tests that skipped and why.
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}
cmake/configure.sh "$build" -DAPPFRAME_WERROR=ON
cmake --build "$build"
mkdir -p "$build/wine"
marker=$build/wine/.test-run
touch "$marker"
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 900) || status=$?
# CTest reports a program whose tests skipped as passed: the reasons are in the programs' reports.
python3 tests/wine/skipped.py "$build/wine" "$marker" || true
exit $status
