#!/usr/bin/env bash
# Measures tavik in a virtual 1920 x 1080 display: the time from exec to the first frame on the
# screen, the time from the input that ends it (a key, a button, a 1-pixel move) to its end,
# then, over 20 s of running, the CPU time of tavik and of the X server as a share of one core,
# the ticks delivered a second, and tavik's peak memory.
# The running part uses tavik-stats, a build of the same saver for measuring only, which prints
# how many ticks it delivered when it ends; the shipped tavik reads no setting that could ask it
# to. The start-up is timed on tavik itself.
# Usage: tools/measure-x11.sh [seconds]. It builds the linux preset, or uses the configured build
# directory that TAVIK_BUILD names.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/virtual-display.sh
source tools/virtual-display.sh
# shellcheck source=tools/measure-lib.sh
source tools/measure-lib.sh
seconds=${1:-20}

measure_build tavik tavik-stats x11_probe
saver=$(realpath "$build/tavik")
stats_saver=$(realpath "$build/tavik-stats")
probe=$(realpath "$build/tests/x11/x11_probe")

work=$(mktemp -d)
trap 'stop_virtual_display; rm -rf "$work"' EXIT
start_virtual_display 1920x1080 "$work"

echo "Start-up, exec to the first frame on the screen (5 runs):"
for run in 1 2 3 4 5; do
  rm -f "$work/start"  # the last run's report would stand for this one's for a moment
  "$probe" first-frame "$saver" >"$work/start" &
  holder=$!
  for _ in $(seq 500); do grep -q "first frame" "$work/start" 2>/dev/null && break; sleep 0.01; done
  echo "  run $run: $(grep 'first frame' "$work/start")"
  sleep 0.3
  xdotool key space
  wait "$holder"
done

echo "From the input to the end of tavik, xdotool's own start included (5 runs each):"
for input in "key a" "mousedown 1" "mousemove_relative -- 1 0"; do
  times=""
  for run in 1 2 3 4 5; do
    "$saver" 2>/dev/null &
    saver_pid=$!
    for _ in $(seq 500); do xwininfo -root -children | grep -q '"Form1"' && break; sleep 0.01; done
    sleep 0.5
    start=$(date +%s%N)
    # shellcheck disable=SC2086  # the input is a command line for xdotool
    xdotool $input
    wait "$saver_pid" || true
    xdotool mouseup 1
    times="$times $(( ($(date +%s%N) - start) / 1000000 ))"
  done
  printf '  %-28s%s ms\n' "$input:" "$times"
done

echo "Running tavik-stats (the saver, counting its ticks) for $seconds s at 1920 x 1080:"
"$stats_saver" 2>"$work/stats" &
saver_pid=$!
measure_cpu tavik "X server" "$saver_pid" "$xvfb_pid"
peak=$(awk '/VmHWM/ {print $2, $3}' "/proc/$saver_pid/status")
xdotool key space
wait "$saver_pid"
read -r _ ticks _ _ shown _ < <(grep "^tavik-stats: .* ticks in" "$work/stats")
awk -v n="$ticks" -v s="$shown" 'BEGIN { printf "  ticks:    %d in %.2f s = %.2f a second\n", n, s, n / s }'
echo "  peak memory of the saver (VmHWM): $peak"
