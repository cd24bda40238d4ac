#!/usr/bin/env bash
# Measures tavik on Wayland against tavik on X11, in the same run: over 20 s of running at
# 1920 x 1080, the CPU time of tavik and of the display server (headless sway with the pixman
# renderer; Xvfb) as a share of one core, and the ticks delivered a second; then tavik's peak
# memory on Wayland with two 1920 x 1080 outputs. It uses tavik-stats, a build of the same saver
# for measuring only, which prints how many ticks it delivered when it ends.
# sway refuses root, so sway and the saver on it run as the unprivileged test user
# (tests/unprivileged.sh).
# Usage: tools/measure-wayland.sh [seconds]. It builds the linux preset, or uses the configured
# build directory that TAVIK_BUILD names.
set -uo pipefail  # not -e: the compositor helpers poll with commands that fail until ready
cd "$(dirname "$0")/.."
seconds=${1:-20}

build=${TAVIK_BUILD:-build/linux}
[ -n "${TAVIK_BUILD:-}" ] || cmake --preset linux >/dev/null || exit 1
cmake --build "$build" --target tavik-stats >/dev/null || exit 1
stats_saver=$(realpath "$build/tavik-stats")

# shellcheck source=tools/virtual-display.sh
source tools/virtual-display.sh
# shellcheck source=tests/wayland/compositors.sh
source tests/wayland/compositors.sh
xwork=$(mktemp -d)
trap 'stop_virtual_display; compositors_cleanup; rm -rf "$xwork"' EXIT
user_saver=$(user_copy "$stats_saver")

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

# measure NAME SAVER_PID SERVER_PID: CPU over $seconds; the saver is then ended with SIGTERM.
measure() {
  local name=$1 saver=$2 server=$3 s0 x0 s1 x1 start elapsed_ns
  sleep 1  # past the start-up
  s0=$(cpu_ticks "$saver")
  x0=$(cpu_ticks "$server")
  start=$(date +%s%N)
  sleep "$seconds"
  s1=$(cpu_ticks "$saver")
  x1=$(cpu_ticks "$server")
  elapsed_ns=$(( $(date +%s%N) - start ))
  awk -v s="$s0" -v S="$s1" -v x="$x0" -v X="$x1" -v hz="$hz" -v ns="$elapsed_ns" -v name="$name" '
    BEGIN {
      wall = ns / 1e9; t = (S - s) / hz; xs = (X - x) / hz
      printf "  tavik:    %.2f s of CPU in %.1f s = %.2f%% of one core\n", t, wall, 100 * t / wall
      printf "  %-9s %.2f s of CPU in %.1f s = %.2f%% of one core\n", name ":", xs, wall, 100 * xs / wall
      printf "  together: %.2f%% of one core\n", 100 * (t + xs) / wall
    }' | tee -a "$xwork/summary.$name"
}

ticks_line() {
  local n shown
  read -r _ n _ _ shown _ < <(grep "^tavik-stats: .* ticks in" "$1" | head -n 1)
  awk -v n="$n" -v s="$shown" 'BEGIN { printf "  ticks:    %d in %.2f s = %.2f a second\n", n, s, n / s }'
}

echo "tavik on Wayland, headless sway (pixman renderer) at 1920 x 1080, $seconds s:"
start_sway 1920x1080 || exit 1
as_user_bg saver "$user_saver" || exit 1
saver_pid=$bg_pid
saver_job=$bg_job
measure sway "$saver_pid" "$sway_pid"
kill -TERM "$saver_pid"
wait "$saver_job" || true
ticks_line "$work/saver.log"

echo "tavik on X11, Xvfb at 1920 x 1080, $seconds s:"
start_virtual_display 1920x1080 "$xwork" || exit 1
env -u WAYLAND_DISPLAY "$stats_saver" 2>"$xwork/stats" &
x_saver=$!
measure Xvfb "$x_saver" "$xvfb_pid"
kill -TERM "$x_saver"
wait "$x_saver" || true
ticks_line "$xwork/stats"

awk '/together/ { sub("%", "", $2); v[FILENAME] = $2 } END {
  w = v[ARGV[1]]; x = v[ARGV[2]]
  printf "Wayland against X11, tavik and its display server together: %.2fx\n", w / x
}' "$xwork/summary.sway" "$xwork/summary.Xvfb"

echo "Peak memory of tavik on Wayland with two 1920 x 1080 outputs:"
add_output 1920x1080 1920 >/dev/null || exit 1
as_user_bg saver2 "$user_saver"
sleep 3
echo "  VmHWM $(awk '/VmHWM/ {print $2, $3}' "/proc/$bg_pid/status")," \
  "of it shared memory (the buffers): $(awk '/RssShmem/ {print $2, $3}' "/proc/$bg_pid/status")"
kill -TERM "$bg_pid"
wait "$bg_job" || true
grep "^tavik-stats" "$work/saver2.log" | sed 's/^/  /'
