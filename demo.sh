#!/usr/bin/env bash
# Builds the library and runs the host program with it under Wine, headless.
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build "$build" --target host appframe
exec tests/wine/run-test.sh "$PWD/$build/wine" demo "$PWD/$build/bin/host.exe" "$@"
