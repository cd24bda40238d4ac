#!/usr/bin/env bash
# Measures tavik against a hostile X server and hostile clients, in virtual 1024 x 768 displays:
#   - the time from SIGTERM to the end with the X server stopped (SIGSTOP), 10 runs;
#   - the X server's CPU over N s (default 10) with one saver, with a second started after it,
#     and with another client that raises its own window whenever it is covered;
#   - the time from another client's release of its grabs, held as tavik starts, to tavik
#     having the keyboard (its window the input focus), 5 runs.
# Usage: tools/measure-hostile.sh [seconds]. It builds the linux preset, or uses the configured
# build directory that TAVIK_BUILD names.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/measure-lib.sh
source tools/measure-lib.sh
seconds=${1:-10}

measure_build tavik x11_hostile x11_probe
saver=$(realpath "$build/tavik")
hostile=$(realpath "$build/tests/x11/x11_hostile")
probe=$(realpath "$build/tests/x11/x11_probe")

saver_pid=""
# What may still run: a saver, and a stopped X server that would not see its SIGTERM.
own_cleanup() {
  [ -n "$saver_pid" ] && kill -KILL "$saver_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill -CONT "$xvfb_pid" 2>/dev/null
  return 0
}
measure_work own_cleanup
start_virtual_display 1024x768 "$work"

hz=$(getconf CLK_TCK)
now_ns() { date +%s%N; }
end_saver() {
  xdotool key space
  wait "$saver_pid" || true
  saver_pid=""
}

echo "SIGTERM with the X server stopped, to the end of tavik (10 runs):"
for run in $(seq 10); do
  "$saver" 2>/dev/null &
  saver_pid=$!
  wait_saver_window
  kill -STOP "$xvfb_pid"
  start=$(now_ns)
  kill -TERM "$saver_pid"
  status=0
  wait "$saver_pid" || status=$?
  echo "  run $run: $(( ($(now_ns) - start) / 1000000 )) ms, status $status"
  saver_pid=""
  kill -CONT "$xvfb_pid"
done

# The X server's share of one core over $seconds s while $1... runs beside the saver.
server_cpu() {
  local before after start elapsed
  "$saver" 2>/dev/null &
  saver_pid=$!
  wait_saver_window
  "$@" >/dev/null 2>&1 &
  local other=$!
  before=$(cpu_ticks "$xvfb_pid")
  start=$(now_ns)
  sleep "$seconds"
  after=$(cpu_ticks "$xvfb_pid")
  elapsed=$(( $(now_ns) - start ))
  kill "$other" 2>/dev/null || true
  wait "$other" 2>/dev/null || true
  end_saver
  awk -v t=$(( after - before )) -v hz="$hz" -v ns="$elapsed" \
    'BEGIN { printf "%.1f%% of one core\n", 100 * t / hz / (ns / 1e9) }'
}
echo "The X server's CPU over $seconds s:"
echo "  one saver:                                $(server_cpu true)"
echo "  a second saver started after it:          $(server_cpu "$saver")"
echo "  a client raising itself when covered:     $(server_cpu "$hostile" raise-fight $(( seconds + 1 )))"

# Whether another client holds the keyboard: the probe's own grab is refused.
held() { "$probe" hold-grab 0 2>/dev/null | grep "keyboard refused" >/dev/null; }
echo "From another client's release of its grabs (held 1.5 s) to tavik having the keyboard (5 runs):"
for run in $(seq 5); do
  rm -f "$work/other"  # the last run's report would stand for this one's for a moment
  "$hostile" release-after 1500 >"$work/other" &
  other=$!
  for _ in $(seq 200); do held && break; sleep 0.01; done
  "$saver" 2>/dev/null &
  saver_pid=$!
  for _ in $(seq 500); do grep "^released" "$work/other" >/dev/null && break; sleep 0.01; done
  released=$(now_ns)
  for _ in $(seq 500); do [ "$("$probe" focus 2>/dev/null)" = Form1 ] && break; sleep 0.01; done
  if [ "$("$probe" focus 2>/dev/null)" = Form1 ]; then
    echo "  run $run: $(( ($(now_ns) - released) / 1000000 )) ms"
  else
    echo "  run $run: tavik did not take the keyboard within 5 s"
  fi
  end_saver
  wait "$other" || true
done
