#!/usr/bin/env bash
# Coverage from outside: builds the DLL and the host with --coverage in a tree of
# their own (build-coverage/; COVERAGE_DIR=<folder> for another), runs the tests
# that reach them only through the DLL's exports, the host or a connection (no
# unit tests), and writes under <tree>/coverage/ an HTML report (index.html) and
# unreached.txt: the product's functions that none of those tests reached, each
# with its note from tests/coverage/notes.txt when one explains it.
# JOBS=<n> builds and runs at most n at once (default: one per processor);
# FUZZ_SECONDS (default 40) is the length of the fuzz run.
set -euo pipefail
cd "$(dirname "$0")"
build=${COVERAGE_DIR:-build-coverage}
jobs=${JOBS:-$(nproc)}
out=$build/coverage
# The tests from outside, and what they start or load.
tests='^(tests/dll|tests/e2e|tests/e2e/addons|tests/e2e/fairness|tests/e2e/memory|tests/e2e/load|tests/e2e/load/storms|tests/e2e/load/budgets|tests/e2e/load/memory|tests/e2e/trace|tests/reference|tests/peers|tests/fuzz|clients/wire|clients/python|clients/python/crash)$'
targets=(test_tests_dll test_tests_e2e test_tests_e2e_addons test_tests_e2e_fairness test_tests_e2e_memory test_tests_fuzz
         test_clients_wire storm_client
         host velalink_inproc_relay e2e_crash_addon e2e_package_module standin_errorreport)
cmake/configure.sh "$build" -DAPPFRAME_COVERAGE=ON
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
# Counts of an earlier run would add to this one's.
find "$build" -name '*.gcda' -delete
# The notes of a source that was removed since the tree was built would stand in the report as unreadable.
find "$build/CMakeFiles" -name '*.gcno' | while read -r note; do
  source=${note#*.dir/}
  [ -e "${source%.gcno}" ] || rm -f "$note" "${note%.gcno}.obj"
done
rm -rf "$out"
mkdir -p "$out" "$build/wine"
started=$(date +%s)
status=0
# The programs write their counts when they end, to the object folders' absolute paths (Z: under Wine).
(cd "$build" && FUZZ_SECONDS=${FUZZ_SECONDS:-40} ctest --output-on-failure -j "$jobs" --timeout 900 -R "$tests") ||
  status=$?
echo "coverage: tests ran in $(($(date +%s) - started)) s (exit status $status)"
gcovr --gcov-executable i686-w64-mingw32-gcov-posix --root . \
  --filter 'platform/' --filter 'shell/' --filter 'velalink/' --filter 'host/' \
  --exclude '.*_test\.cxx$' --exclude '.*/test_support/.*' \
  --json "$out/coverage.json" --html-details "$out/index.html" --print-summary \
  "$build/CMakeFiles/appframe_coverage_objects.dir" "$build/CMakeFiles/appframe.dir" "$build/host"
echo "coverage: report written $(($(date +%s) - started)) s after the tests began"
cp tests/coverage/notes.txt "$out/notes.txt"
python3 tests/coverage/unreached.py "$out/coverage.json" tests/coverage/notes.txt "$out/unreached.txt"
echo "coverage: report $out/index.html, unreached functions $out/unreached.txt"
exit $status
