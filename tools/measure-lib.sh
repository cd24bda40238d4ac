# shellcheck shell=bash
# Sourced by the measuring scripts, from the top of the tree, and by the tests that measure CPU
# time. It brings the virtual display (tools/virtual-display.sh) with it.
# shellcheck source=tools/virtual-display.sh
source "$(dirname "${BASH_SOURCE[0]}")/virtual-display.sh"

# measure_work [COMMAND...]: makes the work folder, work, which goes when the script ends, with
# the virtual display; COMMAND, given, runs first, for what the script itself started.
measure_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/tavik-measure.XXXXXX")
  measure_first=""
  [ $# -eq 0 ] || measure_first=$(printf '%q ' "$@")
  trap 'eval "$measure_first"; stop_virtual_display; rm -rf -- "$work"' EXIT
}

# measure_build TARGET...: builds those targets of the linux preset (configuring it first), or
# of the configured build directory that TAVIK_BUILD names, and sets build to that directory.
measure_build() {
  build=${TAVIK_BUILD:-build/linux}
  [ -n "${TAVIK_BUILD:-}" ] || cmake --preset linux >/dev/null || return 1
  cmake --build "$build" --target "$@" >/dev/null
}

# wait_saver_window: waits up to 5 s for the saver's window on the X display, and half a
# second more for the saver to see where the pointer is.
wait_saver_window() {
  for _ in $(seq 500); do
    xwininfo -root -children 2>/dev/null | grep '"Form1"' >/dev/null && break
    sleep 0.01
  done
  sleep 0.5
}

# cpu_ticks PID: the user and system CPU time of a process, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# voluntary PID: how often the process has waited so far (its voluntary context switches): each
# wake-up of a program that sleeps between its timers is one.
voluntary() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }

# cpu_ns PID: the CPU time of a process, all its threads, in nanoseconds. A client's share of a
# round is a fifth of a second or so, which clock ticks (10 ms) could tell only to about 5%.
cpu_ns() {
  cat "/proc/$1"/task/*/schedstat | awk '{ n += $1 } END { printf "%.0f\n", n }'
}

# measure_cpu CLIENT SERVER CLIENT_PID SERVER_PID [SUMMARY]: after a second past the start-up,
# the CPU of a client and of its display server over $seconds, as shares of one core, printed
# (and appended to SUMMARY when given). The caller then ends the client.
measure_cpu() {
  local client=$1 server=$2 c0 s0 c1 s1 start elapsed_ns
  [ -r "/proc/$4/schedstat" ] || { echo "measure: no /proc/PID/schedstat here" >&2; return 1; }
  sleep 1
  c0=$(cpu_ns "$3")
  s0=$(cpu_ns "$4")
  start=$(date +%s%N)
  # shellcheck disable=SC2154  # the measuring script sets it, from its arguments
  sleep "$seconds"
  c1=$(cpu_ns "$3")
  s1=$(cpu_ns "$4")
  elapsed_ns=$(( $(date +%s%N) - start ))
  awk -v c="$c0" -v C="$c1" -v s="$s0" -v S="$s1" -v ns="$elapsed_ns" \
      -v client="$client" -v server="$server" '
    BEGIN {
      wall = ns / 1e9; t = (C - c) / 1e9; xs = (S - s) / 1e9
      printf "  %-9s %.3f s of CPU in %.1f s = %.2f%% of one core\n", client ":", t, wall, 100 * t / wall
      printf "  %-9s %.3f s of CPU in %.1f s = %.2f%% of one core\n", server ":", xs, wall, 100 * xs / wall
      printf "  together: %.3f%% of one core\n", 100 * (t + xs) / wall
    }' | tee -a "${5:-/dev/null}"
}
