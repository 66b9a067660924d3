#!/usr/bin/env bash
# configure.sh <build folder> [cmake options...]
# Configures a build tree for the cross toolchain. The toolchain file is given
# only when the tree is new: CMake reads it once, and naming it again on a
# re-configure only draws a warning that it was not used. Warnings are errors
# (the build has none) unless an option says otherwise, so that demo.sh,
# test.sh and bench.sh build the same tree alike and reuse each other's work.
set -euo pipefail
build=$1
shift
toolchain=()
[ -f "$build/CMakeCache.txt" ] || toolchain=(-G Ninja "-DCMAKE_TOOLCHAIN_FILE=$(dirname "$0")/mingw-i686.cmake")
cmake -S "$(dirname "$0")/.." -B "$build" "${toolchain[@]}" -DAPPFRAME_WERROR=ON "$@" >/dev/null
