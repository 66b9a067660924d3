#!/usr/bin/env bash
# Builds the library, the stand-ins and the tests, and runs every test under Wine.
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}
cmake/configure.sh "$build" -DAPPFRAME_WERROR=ON
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 900
