#!/usr/bin/env bash
# Measures tavik in a virtual 1920 x 1080 display: the time from exec to the first frame on the
# screen, then, over 20 s of running, the CPU time of tavik and of the X server as a share of
# one core, the ticks delivered a second, and tavik's peak memory.
# The running part uses tavik-stats, a build of the same saver for measuring only, which prints
# how many ticks it delivered when it ends; the shipped tavik reads no setting that could ask it
# to. The start-up is timed on tavik itself.
# Usage: tools/measure-x11.sh [seconds]. It builds the linux preset, or uses the configured build
# directory that TAVIK_BUILD names.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/virtual-display.sh
source tools/virtual-display.sh
# shellcheck source=tools/measure-build.sh
source tools/measure-build.sh
seconds=${1:-20}

measure_build tavik tavik-stats x11_probe
saver=$(realpath "$build/tavik")
stats_saver=$(realpath "$build/tavik-stats")
probe=$(realpath "$build/tests/x11/x11_probe")

work=$(mktemp -d)
trap 'stop_virtual_display; rm -rf "$work"' EXIT
start_virtual_display 1920x1080 "$work"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

echo "Start-up, exec to the first frame on the screen (5 runs):"
for run in 1 2 3 4 5; do
  "$probe" first-frame "$saver" >"$work/start" &
  holder=$!
  for _ in $(seq 500); do grep -q "first frame" "$work/start" 2>/dev/null && break; sleep 0.01; done
  echo "  run $run: $(grep 'first frame' "$work/start")"
  sleep 0.3
  xdotool key space
  wait "$holder"
done

echo "Running tavik-stats (the saver, counting its ticks) for $seconds s at 1920 x 1080:"
"$stats_saver" 2>"$work/stats" &
saver_pid=$!
sleep 1  # past the start-up
saver_before=$(cpu_ticks "$saver_pid")
xvfb_before=$(cpu_ticks "$xvfb_pid")
start=$(date +%s%N)
sleep "$seconds"
saver_after=$(cpu_ticks "$saver_pid")
xvfb_after=$(cpu_ticks "$xvfb_pid")
elapsed_ns=$(( $(date +%s%N) - start ))
peak=$(awk '/VmHWM/ {print $2, $3}' "/proc/$saver_pid/status")
xdotool key space
wait "$saver_pid"

awk -v s="$saver_before" -v S="$saver_after" -v x="$xvfb_before" -v X="$xvfb_after" \
    -v hz="$hz" -v ns="$elapsed_ns" 'BEGIN {
  wall = ns / 1e9
  t = (S - s) / hz; xs = (X - x) / hz
  printf "  tavik:    %.2f s of CPU in %.1f s = %.2f%% of one core\n", t, wall, 100 * t / wall
  printf "  X server: %.2f s of CPU in %.1f s = %.2f%% of one core\n", xs, wall, 100 * xs / wall
  printf "  together: %.2f%% of one core\n", 100 * (t + xs) / wall
}'
read -r _ ticks _ _ shown _ < <(grep "^tavik-stats: .* ticks in" "$work/stats")
awk -v n="$ticks" -v s="$shown" 'BEGIN { printf "  ticks:    %d in %.2f s = %.2f a second\n", n, s, n / s }'
echo "  peak memory of the saver (VmHWM): $peak"
