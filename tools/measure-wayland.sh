#!/usr/bin/env bash
# Measures tavik on Wayland against tavik on X11, in the same run: over 20 s of running at
# 1920 x 1080, the CPU time of tavik and of the display server (headless sway with the pixman
# renderer; Xvfb) as a share of one core, how often tavik wakes a second, and the ticks
# delivered a second; the same in a headless Weston shown and asleep (its idle time passed, its
# outputs off, nothing repainted, where nothing of the saver is seen); then tavik's peak
# memory on Wayland with two 1920 x 1080 outputs, and the time from SIGTERM to its end with sway
# stopped. It uses tavik-stats, a build of the same saver for measuring only, which prints how
# many ticks it delivered when it ends.
# Beside tavik it measures wayland-baseline (tools/wayland-baseline), the least work that a
# full-screen saver on sway does, in the same sway for the same time and with the same two
# outputs for its memory: what sway costs with any such client, and what two double-buffered
# 1920 x 1080 outputs cost at the least.
# sway refuses root, so sway and the saver on it run as the unprivileged test user
# (tests/unprivileged.sh).
# Usage: tools/measure-wayland.sh [seconds]. It builds the linux preset, or uses the configured
# build directory that TAVIK_BUILD names.
set -uo pipefail  # not -e: the compositor helpers poll with commands that fail until ready
cd "$(dirname "$0")/.." || exit 1
seconds=${1:-20}

# shellcheck source=tools/measure-lib.sh
source tools/measure-lib.sh
measure_build tavik-stats wayland-baseline || exit 1
stats_saver=$(realpath "$build/tavik-stats")

# What the compositor helpers wait with, and the virtual display.
# shellcheck source=tests/e2e-lib.sh
source tests/e2e-lib.sh
# shellcheck source=tests/wayland/compositors.sh
source tests/wayland/compositors.sh
xwork=$(mktemp -d)
trap 'stop_virtual_display; compositors_cleanup; rm -rf "$xwork"' EXIT
user_saver=$(user_copy "$stats_saver")
user_baseline=$(user_copy "$build/wayland-baseline")

# ticks_line LOG [PROGRAM]: the ticks that PROGRAM (tavik-stats) said it delivered on its first
# output, and wayland-baseline its commits as well.
ticks_line() {
  local n shown rest
  read -r _ n _ _ shown _ rest < <(grep "^${2:-tavik-stats}: .* ticks in" "$1" | head -n 1)
  awk -v n="$n" -v s="$shown" 'BEGIN { printf "  ticks:    %d in %.2f s = %.2f a second\n", n, s, n / s }'
  case $rest in
    *commits*) awk -v c="${rest%% *}" -v s="$shown" \
      'BEGIN { printf "  commits:  %d in %.2f s = %.2f a second\n", c, s, c / s }' ;;
  esac
}

# peak_memory NAME PROGRAM: the peak memory of PROGRAM on the outputs sway has, which is then
# ended.
peak_memory() {
  as_user_bg "$1" "$2" || return 1
  sleep 3
  echo "  VmHWM $(awk '/VmHWM/ {print $2, $3}' "/proc/$bg_pid/status")," \
    "of it shared memory (the buffers): $(awk '/RssShmem/ {print $2, $3}' "/proc/$bg_pid/status")"
  kill -TERM "$bg_pid"
  wait "$bg_job" || true
}

# wakeups PID: how often the process has gone to sleep and been woken (its voluntary context
# switches).
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }

# measure_woken CLIENT SERVER CLIENT_PID SERVER_PID [SUMMARY]: measure_cpu, and how often the
# client woke a second over it, past the second that measure_cpu lets go by first.
measure_woken() {
  local w0 t0 w1 t1
  w0=$(wakeups "$3")
  t0=$(date +%s%N)
  measure_cpu "$@" || return 1
  w1=$(wakeups "$3")
  t1=$(date +%s%N)
  awk -v w="$(( w1 - w0 ))" -v ns="$(( t1 - t0 ))" -v client="$1" \
    'BEGIN { printf "  %-9s woke %d times in %.1f s = %.1f a second\n", client ":", w, ns / 1e9, w * 1e9 / ns }'
}

# on_sway NAME CLIENT PROGRAM: measures PROGRAM in sway as CLIENT, its output in $work/NAME.log,
# and ends it.
on_sway() {
  as_user_bg "$1" "$3" || return 1
  local pid=$bg_pid job=$bg_job
  measure_woken "$2" sway "$pid" "$sway_pid" "$xwork/summary.$2-sway"
  kill -TERM "$pid"
  wait "$job" || true
}

# on_weston IDLE_S NAME: tavik in a headless Weston of its own at 1920 x 1080 whose outputs go
# off after IDLE_S seconds with no input (0: never), measured once it is quiet if they do.
on_weston() {
  local socket=tavik-weston-$$-$1 weston pid job before woke=0
  as_user_bg "weston-$1" weston --backend=headless-backend.so --width=1920 --height=1080 \
    --use-pixman --socket="$socket" --idle-time="$1" || return 1
  weston=$bg_pid
  wait_until "$patience_s" answers "$socket" || { echo "weston does not answer" >&2; return 1; }
  WAYLAND_DISPLAY=$socket as_user_bg "$2" "$user_saver" || return 1
  pid=$bg_pid job=$bg_job
  local started
  started=$(date +%s%N)
  if (( $1 > 0 )); then
    # Asleep once the saver wakes only for its probes of the compositor, not 64 times a second.
    for _ in $(seq 60); do
      before=$(wakeups "$pid")
      sleep 1
      woke=$(( $(wakeups "$pid") - before ))
      (( woke <= 3 )) && break
    done
    if (( woke <= 3 )); then
      awk -v ns="$(( $(date +%s%N) - started ))" \
        'BEGIN { printf "  quiet %.1f s after tavik started: its ticks are those before\n", ns / 1e9 }'
    else
      echo "  never quiet: $woke wake-ups in the last second"
    fi
  fi
  measure_woken tavik weston "$pid" "$weston"
  kill -TERM "$pid"
  wait "$job" || true
  ticks_line "$work/$2.log"
  kill -TERM "$weston"
  wait_until "$patience_s" process_gone "$weston"
}

echo "tavik on Wayland, headless sway (pixman renderer) at 1920 x 1080, $seconds s:"
start_sway 1920x1080 || exit 1
on_sway saver tavik "$user_saver" || exit 1
ticks_line "$work/saver.log"

echo "SIGTERM with sway stopped (SIGSTOP), to the end of tavik (5 runs):"
for run in 1 2 3 4 5; do
  as_user_bg ended "$user_saver" || exit 1
  sleep 1
  stop_user_process "$sway_pid"
  start=$(date +%s%N)
  kill -TERM "$bg_pid"
  status=0
  wait "$bg_job" || status=$?
  echo "  run $run: $(( ($(date +%s%N) - start) / 1000000 )) ms, status $status"
  continue_process "$sway_pid"
done

echo "wayland-baseline in the same sway at 1920 x 1080, $seconds s:"
on_sway baseline baseline "$user_baseline" || exit 1
ticks_line "$work/baseline.log" wayland-baseline

echo "tavik on Wayland, headless Weston (pixman renderer) at 1920 x 1080, shown, $seconds s:"
on_weston 0 weston-seen || exit 1
echo "tavik in the same Weston asleep (outputs off past its idle time, nothing seen), $seconds s:"
on_weston 1 weston-asleep || exit 1

echo "tavik on X11, Xvfb at 1920 x 1080, $seconds s:"
# The virtual display forgets the compositor; sway is still wanted for the memory part.
wayland=$WAYLAND_DISPLAY
start_virtual_display 1920x1080 "$xwork" || exit 1
export WAYLAND_DISPLAY=$wayland
env -u WAYLAND_DISPLAY "$stats_saver" 2>"$xwork/stats" &
x_saver=$!
measure_woken tavik Xvfb "$x_saver" "$xvfb_pid" "$xwork/summary.tavik-Xvfb"
kill -TERM "$x_saver"
wait "$x_saver" || true
ticks_line "$xwork/stats"

awk '/together/ { sub("%", "", $2); v[FILENAME] = $2 } END {
  w = v[ARGV[1]]; x = v[ARGV[2]]; b = v[ARGV[3]]
  printf "Wayland against X11, tavik and its display server together: %.2fx\n", w / x
  printf "tavik and sway against wayland-baseline and sway: %.2fx\n", w / b
  printf "wayland-baseline and sway against tavik and Xvfb: %.2fx\n", b / x
}' "$xwork/summary.tavik-sway" "$xwork/summary.tavik-Xvfb" "$xwork/summary.baseline-sway"

echo "Peak memory of tavik on Wayland with two 1920 x 1080 outputs:"
add_output 1920x1080 1920 >/dev/null || exit 1
peak_memory saver2 "$user_saver"
grep "^tavik-stats" "$work/saver2.log" | sed 's/^/  /'
echo "Peak memory of wayland-baseline with the same two outputs:"
peak_memory baseline2 "$user_baseline"
grep "^wayland-baseline" "$work/baseline2.log" | sed 's/^/  /'
