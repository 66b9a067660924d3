#!/usr/bin/env bash
# run-test.sh <wine-root> <name> <program> [args...]
# Runs a Windows program under Wine, headless, in a fresh prefix of its own
# (<wine-root>/<name>), copied from a template prefix made once per build tree.
# A passing run leaves nothing; a failing one keeps its prefix for a look, and
# says so, even when this script is killed outright. A program that is not a
# test program and ends with exit status 2 refused its command line (as the
# host and the demo client do): it ran nothing, so nothing is kept.
set -euo pipefail
# Started in the background of a shell without job control (`bash test.sh &`, a CI runner), this script comes
# with SIGINT ignored, and bash can neither trap nor reset a signal ignored on entry: the Ctrl+C its callers send
# would reach nobody. Start again with SIGINT at its default.
if (((0x$(awk '/^SigIgn/ {print $2}' "/proc/$$/status") & 2) != 0)); then
  exec env --default-signal=INT "$0" "$@"
fi
root=$(realpath -m "$1") name=$2 program=$3
runner_dir=$(dirname "$0")  # here, not in the clean-up, where Ctrl+C may still come
shift 3

export WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="

source "$runner_dir/server_folder.sh"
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
    remove_server_folder "$(server_folder_of "$template")"
    touch "$template/.ready"
  fi
) 9>"$root/.template.lock"

prefix=$root/$name
rm -rf "$prefix"
# Hard links keep a prefix cheap; the registry files, which Wine rewrites, are real copies.
cp -al "$template" "$prefix"
for reg in "$prefix"/*.reg; do cp --remove-destination "$template/$(basename "$reg")" "$reg"; done
# Wine links the user's Documents, Desktop and the like to the real home folder: a program's saves would land
# there, shared by every prefix and left behind. Each prefix gets folders of its own, which go with it.
for link in "$prefix"/drive_c/users/*/*; do
  if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
done
export WINEPREFIX=$prefix
# A caller's own preparation of the new prefix (RUN_TEST_PREPARE: a shell command run with WINEPREFIX set).
if [ -n "${RUN_TEST_PREPARE:-}" ]; then bash -c "$RUN_TEST_PREPARE"; fi
# A GoogleTest program writes its report when it ends; a program that died
# early (Wine may still exit with 0) leaves none.
report=$root/$name.xml
# The program's "[ RUN ]", "[ OK ]" and "[ FAILED ]" lines, kept by its output filter: without a report they name
# the test that was running when it ended.
progress=$root/$name.progress
# The program's exit status, written by the shell that runs it (see below).
status_file=$root/$name.status
stop_mark=$root/$name.killed  # made by the stop timer (below) before it kills the program's group
rm -f "$report" "$progress" "$status_file" "$stop_mark"
extra=()
keep_progress=()
case "$(basename "$program")" in
  test_*)
    extra=("--gtest_output=xml:Z:${report//\//\\}")
    keep_progress=(-e "/^\[ *\(RUN\|OK\|FAILED\) *\] /w $progress")
    ;;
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
# The program runs in a session of its own (Wine's child processes stay in its
# process group), and SIGINT, SIGTERM and SIGHUP to this script reach that group
# as Ctrl+C, so that it ends through its own exit path however it is stopped;
# should this script be killed outright, a watchdog told of its end (in a
# session of its own, out of reach of a kill of this script's group) kills the
# program's group. Its lines come with LF endings (Wine's console writes CR LF);
# the filters outlive the signals, so that its last lines still pass.
exec 3> >(trap '' INT TERM HUP; exec sed -u -e 's/\r$//' "${keep_progress[@]}")
out_filter=$!
exec 4> >(trap '' INT TERM HUP; exec sed -u 's/\r$//' >&2)
err_filter=$!
# A shell of the program's group runs it and writes its status: a wait of this script's cut short by a trapped
# signal as the program ends may take the program's end and lose it (bash), and a later wait for it then waits for
# the watchdog for ever. Its traps do not stop the program (they are reset in it) and keep it waiting.
setsid "${launcher[@]}" bash -c 'trap : INT TERM HUP; "$@" && status=0 || status=$?; echo $status >"$0"' \
  "$status_file" wine "$program" "${extra[@]}" "$@" </dev/null >&3 2>&4 &
pid=$!
exec 3>&- 4>&-
# Killed outright, this script leaves the clean-up to the watchdog: the program's group ends, its wineserver
# and the wineserver's folder go, and a line names the prefix kept.
server_id=$(server_folder_of "$prefix")
read -r -d '' watchdog_script <<'EOF' || true
trap 'kill -KILL -- "-$0" 2>/dev/null
  wineserver -k >/dev/null 2>&1; timeout 30 wineserver -w >/dev/null 2>&1
  rm -rf "/run/user/$(id -u)/wine/$2" "/tmp/.wine-$(id -u)/$2" "${TMPDIR:-/tmp}"/wine-*/"$2"
  echo "run-test: the runner of $1 was killed; its program was ended and its Wine prefix is kept for a look: $WINEPREFIX" >&2
  exit' TERM
while :; do sleep 1; done
EOF
setsid setpriv --pdeathsig TERM bash -c "$watchdog_script" "$pid" "$name" "$server_id" </dev/null >/dev/null &
watchdog=$!
disown "$watchdog"  # its end by SIGKILL below is expected: no "Killed" line
# The first signal asks the program to stop; further ones (a caller making sure) are not passed on, since a
# Ctrl+C reaching Wine while the program exits ends it with 130 in place of its own status. The program gets a
# bounded time to end (RUN_TEST_STOP_WAIT seconds, past the host's own bound of its shut-down): then its group is
# killed, by a timer in a session of its own that goes with this script (and ends quietly when told to). The timer
# leaves its mark before the kill: this script may see the program gone while the timer has yet to end.
stop_wait=${RUN_TEST_STOP_WAIT:-90}
stop_timer=
trap '[ -n "${forwarded:-}" ] || { forwarded=1; kill -INT -- "-$pid" 2>/dev/null || true
  setsid setpriv --pdeathsig KILL bash -c '"'"'trap "exit 0" TERM; sleep "$0" & wait; : >"$2"; kill -KILL -- "-$1"'"'"' \
    "$stop_wait" "$pid" "$stop_mark" </dev/null >/dev/null 2>&1 &
  stop_timer=$!; }' INT TERM HUP
# A trapped signal ends the wait early: wait again while the program runs. Its status comes from its file, never
# from a wait after the program's end (which may wait for ever, see above); signals that come faster than the
# waits may keep them from taking the program's end, and the file says it ended.
while [ ! -s "$status_file" ] && kill -0 "$pid" 2>/dev/null; do wait "$pid" 2>/dev/null || true; done
# The program has ended. Its clean-up runs in a session of its own (run-test-end.sh), with the signals ignored
# from its start: a further Ctrl+C (a caller making sure) neither cuts a command of it short nor reaches it. bash
# here, waiting for a command it forked while signals kept coming, was seen spinning at the watchdog, its child a
# zombie; this script only waits for the clean-up's status line, as it waited for the program, with builtins.
export name prefix status_file stop_timer stop_mark stop_wait watchdog pid report progress out_filter err_filter \
  server_id runner_dir
export runner_pid=$$ has_report=${#extra[@]}
trap '' INT TERM HUP  # from before the fork: a signal as it forks would end the clean-up's shell
exec 5< <(exec setsid bash "$runner_dir/run-test-end.sh" </dev/null)
trap : INT TERM HUP
status=
while :; do
  read -r -u 5 status && break
  (($? > 128)) || break  # a trapped signal cut the read short: read on; anything else is the end of the line
done
exec 5<&-
[[ $status =~ ^[0-9]+$ ]] || { echo "run-test: $name: its clean-up ended without a status" >&2; status=1; }
wait "$out_filter" "$err_filter" 2>/dev/null || true  # gone by now (the clean-up saw to it): their last lines passed
exit $status
