#!/usr/bin/env bash
# Builds the library, the host and the demo client, and runs the demo under
# Wine, headless: the client starts the host as a VelaLink server, talks to it
# over TCP and over the named pipe, and stops it.
#   bash demo.sh                 the conversation (the host's own lines are marked "|")
#   bash demo.sh --seconds 10    watch the periodic replies longer
#   bash demo.sh --host-only [host arguments]   only the host, e.g. -SERVE or -RUN:60
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}
cmake/configure.sh "$build"
cmake --build "$build" --target host appframe velalink_demo velalink_inproc_relay
bin=$PWD/$build/bin
if [ "${1:-}" = "--host-only" ]; then
  shift
  exec tests/wine/run-test.sh "$PWD/$build/wine" demo "$bin/host.exe" "$@"
fi
exec tests/wine/run-test.sh "$PWD/$build/wine" demo "$bin/velalink_demo.exe" --host "Z:${bin//\//\\}\\host.exe" "$@"
