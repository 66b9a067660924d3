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
    # A crashing program must end, not wait on the debugger's crash dialog that nobody answers.
    WINEPREFIX=$template wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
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
# A caller's own preparation of the new prefix (RUN_TEST_PREPARE: a shell command run with WINEPREFIX set).
if [ -n "${RUN_TEST_PREPARE:-}" ]; then bash -c "$RUN_TEST_PREPARE"; fi
# A GoogleTest program writes its report when it ends; a program that died
# early (Wine may still exit with 0) leaves none.
report=$root/$name.xml
rm -f "$report"
extra=()
case "$(basename "$program")" in
  test_*) extra=("--gtest_output=xml:Z:${report//\//\\}") ;;
esac

# A program that starts the job system pins its foreground thread to the first
# processor it may use, and Wine pins to the host's processor of the same
# number: test programs run side by side would all crowd onto one processor.
# Each run gets a window of processors of its own (Wine reports it as the
# process's affinity), and the windows' first processors take turns.
launcher=()
if command -v taskset >/dev/null; then
  cpus=()
  IFS=, read -ra ranges < <(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status)
  for range in "${ranges[@]}"; do
    for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do cpus+=("$cpu"); done
  done
  count=${#cpus[@]}
  if [ "$count" -ge 8 ]; then
    width=$((count / 4 > 4 ? count / 4 : 4))
    {
      flock 9
      turn=$(($(cat "$root/.cpu-turn" 2>/dev/null || echo 0) % (count - width + 1)))
      echo $(((turn + 1) % (count - width + 1))) >"$root/.cpu-turn"
    } 9>"$root/.cpu-turn.lock"
    window=$(IFS=,; echo "${cpus[*]:turn:width}")
    launcher=(taskset -c "$window")
  fi
fi
status=0
"${launcher[@]}" wine "$program" "${extra[@]}" "$@" || status=$?
if [ ${#extra[@]} -gt 0 ]; then
  if [ ! -s "$report" ]; then
    echo "run-test: $name ended without its test report (crashed or exited early)" >&2
    status=1
  elif [ $status -ne 0 ] && grep -q '<testsuites[^>]* failures="0"[^>]* errors="0"' "$report"; then
    # Every test passed; Wine itself failing while the process exits is not a test failure.
    echo "run-test: $name passed every test but exited with $status" >&2
    status=0
  fi
fi
wineserver -k >/dev/null 2>&1 || true
# A passing run leaves nothing behind; a failing one keeps its prefix to look into.
[ $status -eq 0 ] && rm -rf "$prefix"
exit $status
