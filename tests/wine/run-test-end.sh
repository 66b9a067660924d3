#!/usr/bin/env bash
# run-test-end.sh: the clean-up after run-test.sh's program has ended, started by it in a session of its own with
# SIGINT, SIGTERM and SIGHUP ignored from the start (so bash can neither trap nor reset them, and the runner's
# Ctrl+C reaches neither it nor the commands it runs). Its state comes in the environment (see run-test.sh); it
# writes the runner's exit status as its one line of output, everything else going to the runner's stderr.
set -euo pipefail
exec 9>&1 1>&2
source "$runner_dir/server_folder.sh"
# Whether a process runs: a zombie (the runner's child that ended and is not yet reaped) does not.
running() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}
if [ -n "$stop_timer" ]; then
  if [ -e "$stop_mark" ]; then
    echo "run-test: $name: the program had not ended $stop_wait s after Ctrl+C; it was killed" >&2
  else
    kill -TERM -- "-$stop_timer" 2>/dev/null || true
  fi
  rm -f "$stop_mark"
fi
if ! read -r status 2>/dev/null <"$status_file" || ! [[ $status =~ ^[0-9]+$ ]]; then
  echo "run-test: $name: the shell that ran the program was killed before it wrote the program's status" >&2
  status=1
fi
rm -f "$status_file"
kill -KILL -- "$watchdog" "-$pid" 2>/dev/null || true  # the watchdog, and whatever of the program outlived it
if [ "$has_report" -gt 0 ]; then
  if [ ! -s "$report" ]; then
    echo "run-test: $name ended without its test report (crashed or exited early)" >&2
    status=1
  elif [ $status -ne 0 ] && grep -q '<testsuites[^>]* failures="0"[^>]* errors="0"' "$report"; then
    # Every test passed; Wine itself failing while the process exits is not a test failure.
    echo "run-test: $name passed every test but exited with $status" >&2
    status=0
  fi
fi
# The prefix's processes go with its wineserver. One that does not (a native program the run started, or one
# started as the server ended, which starts a server again) would keep the output filters open, and this script
# waiting, for ever: a bounded wait, then whatever of the prefix is left is killed, and the filters end.
wineserver -k >/dev/null 2>&1 || true
wait_gone() {  # wait_gone <tenths of a second> <pid>...: true once none of them runs
  # On the clock, not by turns: on a busy machine each turn's sleep takes longer than its tenth.
  local until=$((${EPOCHREALTIME//[.,]/} + $1 * 100000)) p
  shift
  while :; do
    for p in "$@"; do running "$p" && break; done
    running "$p" || return 0
    ((${EPOCHREALTIME//[.,]/} < until)) || return 1
    sleep 0.1
  done
}
# The processes whose environment names this prefix, but the runner's and this script's own, on one line in `left` (builtins only,
# in this shell: a command this script runs has the prefix in its environment too, and would be listed, and gone by
# the time the list is used; and a command substitution's shell, forked while Ctrl+C still comes, was seen spinning
# at the watchdog). A process that ends meanwhile is skipped quietly.
prefix_processes() {
  local entry environ pid
  left=
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    case " $$ $runner_pid $out_filter $err_filter " in *" $pid "*) continue ;; esac
    { while IFS= read -r -d '' entry; do
      [ "$entry" = "WINEPREFIX=$prefix" ] && { left+="$pid "; break; }
    done <"$environ"; } 2>/dev/null || true
  done
}
wineserver -w >/dev/null 2>&1 &
server_wait=$!
if ! wait_gone "${RUN_TEST_END_WAIT:-300}" "$server_wait"; then
  prefix_processes
  echo "run-test: $name: the prefix's processes had not ended $((${RUN_TEST_END_WAIT:-300} / 10)) s after the program; killing what is left: ${left:-none}" >&2
  [ -n "$left" ] && { kill -KILL $left 2>/dev/null || true; }  # one that ended meanwhile is no failure
  wineserver -k >/dev/null 2>&1 || true
  wait_gone 100 "$server_wait" || kill -KILL "$server_wait" 2>/dev/null || true
fi
wait "$server_wait" 2>/dev/null || true
remove_server_folder "$server_id"
# A native program the run started holds the filters' pipes past the wineserver's end: the filters get a bounded
# time to pass the last lines on.
if ! wait_gone 100 "$out_filter" "$err_filter"; then
  prefix_processes
  echo "run-test: $name: a process the program started still holds its output; its lines end here, and what is left of the run is killed: ${left:-none}" >&2
  [ -n "$left" ] && { kill -KILL $left 2>/dev/null || true; }  # one that ended meanwhile is no failure
  kill -KILL "$out_filter" "$err_filter" 2>/dev/null || true  # one of the two may have ended meanwhile
fi
# A passing run leaves nothing behind, nor a refused command line; a failing one keeps its prefix to look into.
# The server's folder goes once more after the prefix: a Wine process of the prefix that outlived the server
# (one the caller started in it) may have made it again meanwhile.
if [ $status -ne 0 ] && [ "$has_report" -gt 0 ]; then
  # A log cut in its middle keeps its end: the failed tests and their messages come last, beside the status.
  python3 "$runner_dir/failures.py" "$name" "$report" "$progress" >&2 || true
fi
if [ $status -eq 0 ]; then
  rm -rf "$prefix" "$progress"
  remove_server_folder "$server_id"
elif [ $status -eq 2 ] && [ "$has_report" -eq 0 ]; then
  rm -rf "$prefix"
  echo "run-test: $name refused its command line (exit status 2); nothing ran, so no prefix is kept" >&2
else
  echo "run-test: $name ended with exit status $status; its Wine prefix is kept for a look: $prefix" >&2
fi
echo "$status" >&9
