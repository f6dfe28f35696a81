# --repeat N and --busy for the scripts that test against a real
# llama-server, to show that they pass however often and on a slower or
# shared machine. Usage, before a script's own work:
#
#   source tools/lib/repeat.sh
#   repeat_runs "$0" "$@"
#
#   --repeat N   runs the script N times, one after another, and prints each
#                run's result and duration, then "runs: N passed, N failed"
#   --busy       keeps one core busy for the whole of it (a CPU-bound process
#                pinned to core 0), as a slower or shared machine would; the
#                process ends with the script, however the script ends
#
# Without options repeat_runs returns at once and the script runs as always;
# with them it runs the script (without options) as a child and exits. The
# child runs in a process group of its own: when this script is told to
# stop (Ctrl-C, SIGTERM, SIGHUP), the whole run is told at once, and the
# scripts stop what they started (tools/test-llama, tools/test-prometheus).

# Starts the busy process; its process id in BUSY_PID.
_repeat_busy() {
  local parent=$$ i
  # Shell built-ins only: no process is started, one core stays busy. Now
  # and then it looks whether this script still runs, so that it ends even
  # when the script is killed without a chance to stop it.
  (
    trap - EXIT INT TERM HUP
    while kill -0 "$parent" 2>/dev/null; do
      for ((i = 0; i < 100000; i++)); do :; done
    done
  ) &
  BUSY_PID=$!
  if command -v taskset >/dev/null; then taskset -pc 0 "$BUSY_PID" >/dev/null || true; fi
}

_repeat_stop_busy() {
  [ -n "${BUSY_PID:-}" ] || return 0
  kill "$BUSY_PID" 2>/dev/null || true
  wait "$BUSY_PID" 2>/dev/null || true
  BUSY_PID=""
}

# Stops the run under way, its whole process group, and exits with STATUS
# (the busy process is stopped on the way out).
_repeat_signalled() { # STATUS
  if [ -n "${_repeat_child:-}" ]; then
    kill -TERM -- "-$_repeat_child" 2>/dev/null || true
    wait "$_repeat_child" 2>/dev/null || true
  fi
  exit "$1"
}

repeat_runs() { # SCRIPT ARG...
  local script=$1 runs=1 busy=0
  shift
  [ $# -gt 0 ] || return 0
  while [ $# -gt 0 ]; do
    case $1 in
      --repeat)
        [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { echo "--repeat takes a count of runs" >&2; exit 2; }
        runs=$2
        shift 2
        ;;
      --busy)
        busy=1
        shift
        ;;
      *)
        echo "usage: $script [--repeat N] [--busy]" >&2
        exit 2
        ;;
    esac
  done
  BUSY_PID=""
  _repeat_child=""
  trap _repeat_stop_busy EXIT
  trap '_repeat_signalled 130' INT
  trap '_repeat_signalled 143' TERM
  trap '_repeat_signalled 129' HUP
  local what="" run start rc passed=0 failed=0 results=()
  if [ "$busy" = 1 ]; then
    _repeat_busy
    what=", one core kept busy"
  fi
  for ((run = 1; run <= runs; run++)); do
    echo "=== run $run of $runs$what"
    start=$SECONDS
    rc=0
    setsid -w "$script" &
    _repeat_child=$!
    wait "$_repeat_child" || rc=$?
    _repeat_child=""
    if [ "$rc" = 0 ]; then
      passed=$((passed + 1))
      results+=("run $run: passed ($((SECONDS - start)) s)")
    else
      failed=$((failed + 1))
      results+=("run $run: FAILED, status $rc ($((SECONDS - start)) s)")
    fi
    echo "=== ${results[-1]}"
  done
  echo
  printf '%s\n' "${results[@]}"
  echo "runs: $passed passed, $failed failed"
  [ "$failed" = 0 ]
  exit
}
