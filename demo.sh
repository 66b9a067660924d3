#!/usr/bin/env bash
# Builds the library, the host and the demo client, and runs the demo under
# Wine, headless: the client starts the host as a VelaLink server, talks to it
# over TCP and over the named pipe, and stops it.
#   bash demo.sh                 the conversation (the host's own lines are marked "|")
#   bash demo.sh --seconds 10    watch the periodic replies longer
#   bash demo.sh --host-only [host arguments]   only the host, e.g. -SERVE, -RUN:60 or -FPS:30
# Every run has a Wine prefix (and a wineserver) of its own under <build>/wine,
# named after the run (host-<time>-<process id>; the host prints it), so that
# runs side by side do not meet; it is removed when the run ends well and kept
# when it fails. DEMO_NO_BUILD=1 skips the build (the tree is built already);
# JOBS=<n> builds with at most n compilers at once. SIGTERM and SIGHUP stop the
# host as Ctrl+C does.
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}
if [ "${DEMO_NO_BUILD:-0}" != 1 ]; then
  cmake/configure.sh "$build"
  cmake --build "$build" ${JOBS:+-j "$JOBS"} --target host appframe velalink_demo velalink_inproc_relay
fi
build=$(realpath "$build")
bin=$build/bin
run=$(date +%H%M%S)-$$
if [ "${1:-}" = "--host-only" ]; then
  shift
  exec tests/wine/run-test.sh "$build/wine" "host-$run" "$bin/host.exe" "$@"
fi
exec tests/wine/run-test.sh "$build/wine" "demo-$run" "$bin/velalink_demo.exe" --host "Z:${bin//\//\\}\\host.exe" "$@"
