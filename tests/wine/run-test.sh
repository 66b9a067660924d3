#!/usr/bin/env bash
# run-test.sh <wine-root> <name> <program> [args...]
# Runs a Windows program under Wine, headless, in a fresh prefix of its own
# (<wine-root>/<name>), copied from a template prefix made once per build tree.
set -euo pipefail
root=$(realpath -m "$1") name=$2 program=$3
shift 3

export WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
template=$root/template
mkdir -p "$root"
(
  flock 9
  if [ ! -f "$template/.ready" ]; then
    rm -rf "$template"
    WINEPREFIX=$template wineboot -i >/dev/null 2>&1 || true
    # Wine's null display driver: windows and messages without an X server.
    WINEPREFIX=$template wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    WINEPREFIX=$template wineserver -w
    touch "$template/.ready"
  fi
) 9>"$root/.template.lock"

prefix=$root/$name
rm -rf "$prefix"
# Hard links keep a prefix cheap; the registry files, which Wine rewrites, are real copies.
cp -al "$template" "$prefix"
for reg in "$prefix"/*.reg; do cp --remove-destination "$template/$(basename "$reg")" "$reg"; done
export WINEPREFIX=$prefix
status=0
wine "$program" "$@" || status=$?
wineserver -k >/dev/null 2>&1 || true
# A passing run leaves nothing behind; a failing one keeps its prefix to look into.
[ $status -eq 0 ] && rm -rf "$prefix"
exit $status
