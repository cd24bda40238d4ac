#!/usr/bin/env bash
# Measures tavik in a virtual X display (Xvfb). First, at 1920 x 1080, the time from exec to the
# first frame on the screen, the time from the input that ends it (a key, a button, a 1-pixel
# move) to its end, tavik's peak memory, and its wake-ups and CPU (and the server's) seen and
# with the server's screen saver on, when nobody sees it. Then tavik against x11-baseline
# (tools/x11-baseline), the least X client with the same motion and damage, drawing straight
# onto a window, once with fills alone and once with its new places copied from an image as
# tavik's bubbles must be (x11-baseline --images): at 1280 x 720, 1920 x 1080 and 3840 x 2160, in
# interleaved rounds (the three take turns, the first of each round moving on, in one Xvfb per
# size), the CPU time of the client and of the X server together as a share of one core, the
# ratio of tavik to each baseline in each round, and their medians. The machine may be busy with
# other work; taking turns lets a slow stretch weigh on all.
# The running part uses tavik-stats, a build of the same saver for measuring only, which prints
# how many ticks it delivered when it ends; the shipped tavik reads no setting that could ask it
# to. The start-up is timed on tavik itself.
# Usage: tools/measure-x11.sh [seconds [rounds [sizes...]]] (20 s, 7 rounds, the three sizes).
# It builds the linux preset, or uses the configured build directory that TAVIK_BUILD names.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/measure-lib.sh
source tools/measure-lib.sh
seconds=${1:-20}
rounds=${2:-7}
shift $(( $# > 2 ? 2 : $# ))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1280x720 1920x1080 3840x2160)

measure_build tavik tavik-stats x11_probe x11-baseline
saver=$(realpath "$build/tavik")
stats_saver=$(realpath "$build/tavik-stats")
baseline=$(realpath "$build/x11-baseline")
probe=$(realpath "$build/tests/x11/x11_probe")

measure_work

# run_client NAME PROGRAM [ARGUMENT...]: measures PROGRAM on the display for $seconds as NAME,
# its summary in $work/NAME.summary, and ends it; it must have kept up with the 64 Hz ticks.
run_client() {
  local name=$1 pid
  "${@:2}" 2>"$work/$name.log" &
  pid=$!
  measure_cpu "$name" Xvfb "$pid" "$xvfb_pid" "$work/$name.summary" | sed 's/^/  /'
  kill -TERM "$pid"
  wait "$pid" || true
  grep -h "ticks in" "$work/$name.log" | sed 's/^/    /'
}

# together NAME: the last "together" share of NAME's summary.
together() { awk '/together/ { sub("%", "", $2); v = $2 } END { print v }' "$work/$1.summary"; }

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
    wait_saver_window
    start=$(date +%s%N)
    # shellcheck disable=SC2086  # the input is a command line for xdotool
    xdotool $input
    wait "$saver_pid" || true
    xdotool mouseup 1
    times="$times $(( ($(date +%s%N) - start) / 1000000 ))"
  done
  printf '  %-28s%s ms\n' "$input:" "$times"
done

"$stats_saver" 2>/dev/null &
saver_pid=$!
sleep 3
echo "Peak memory of the saver at 1920 x 1080 (VmHWM): $(awk '/VmHWM/ {print $2, $3}' "/proc/$saver_pid/status")"
kill -TERM "$saver_pid"
wait "$saver_pid" || true


echo "Seen, and with the server's screen saver on (nobody sees the saver), at 1920 x 1080," \
  "$rounds rounds of $seconds s each; wake-ups are voluntary context switches a second:"
"$stats_saver" 2>"$work/unseen.log" &
saver_pid=$!
wait_saver_window
for round in $(seq "$rounds"); do
  for state in seen unseen; do
    if [ "$state" = seen ]; then xset s reset; else xset s activate; fi
    v0=$(voluntary "$saver_pid")
    t0=$(date +%s%N)
    measure_cpu tavik Xvfb "$saver_pid" "$xvfb_pid" | sed "s/^  /  round $round, $state: /"
    v1=$(voluntary "$saver_pid")
    awk -v v="$(( v1 - v0 ))" -v ns="$(( $(date +%s%N) - t0 ))" -v r="$round" -v s="$state" \
      'BEGIN { printf "  round %d, %s: tavik wakes %.1f times a second\n", r, s, v / (ns / 1e9) }'
  done
done
xset s reset
kill -TERM "$saver_pid"
wait "$saver_pid" || true
stop_virtual_display

for size in "${sizes[@]}"; do
  echo "tavik against x11-baseline, with fills and with images, at $size," \
    "$rounds rounds of $seconds s each:"
  start_virtual_display "$size" "$work"
  : >"$work/ratios.$size.baseline"
  : >"$work/ratios.$size.images"
  for round in $(seq "$rounds"); do
    rm -f "$work"/*.summary
    echo " round $round:"
    case $(( round % 3 )) in
      1) order="tavik baseline images" ;;
      2) order="baseline images tavik" ;;
      *) order="images tavik baseline" ;;
    esac
    for name in $order; do
      case $name in
        tavik) run_client tavik "$stats_saver" ;;
        baseline) run_client baseline "$baseline" ;;
        images) run_client images "$baseline" --images ;;
      esac
    done
    for against in baseline images; do
      ratio=$(awk -v t="$(together tavik)" -v b="$(together "$against")" \
        'BEGIN { printf "%.3f", t / b }')
      echo "$ratio" >>"$work/ratios.$size.$against"
      echo "  ratio, tavik to the baseline$([ "$against" = images ] && echo " with images"): $ratio"
    done
  done
  for against in baseline images; do
    sort -n "$work/ratios.$size.$against" | awk -v size="$size" -v against="$against" '
      { r[NR] = $1 }
      END {
        m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
        printf "%s, %s: per-round ratios", size,
               against == "images" ? "against x11-baseline --images" : "against x11-baseline"
        for (i = 1; i <= NR; ++i) printf " %s", r[i]
        printf "; median %.3f\n", m
      }' | tee -a "$work/medians"
  done
  stop_virtual_display
done
echo "Medians of the per-round ratio, tavik and Xvfb to the baseline and Xvfb:"
sed 's/^/  /' "$work/medians"
