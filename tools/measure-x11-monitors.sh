#!/usr/bin/env bash
# Measures how often tavik wakes up a second on an Xvfb screen of 2048 x 1152 split into 1, 2 and
# 4 RandR monitors (the whole screen; two halves side by side; four quarters), each monitor its
# own saver: the voluntary context switches of tavik-stats over each run, a second past its
# start. With REFERENCE naming a second configured build directory (another tree's tavik, such as
# the one before a change), both run side by side in interleaved rounds (the order of the layouts
# and of the two builds turning each round, so that a slow stretch of a busy machine weighs on
# all), and each round gives the ratio of this build's wake-ups to the reference's; the medians
# close the report.
# Usage: tools/measure-x11-monitors.sh [seconds [rounds]] (10 s, 5 rounds).
# It builds the linux preset, or uses the configured build directory that TAVIK_BUILD names.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/measure-lib.sh
source tools/measure-lib.sh
seconds=${1:-10}
rounds=${2:-5}

measure_build tavik-stats
builds=(this)
declare -A saver_of
# shellcheck disable=SC2154  # measure_build sets it
saver_of[this]=$(realpath "$build/tavik-stats")
if [ -n "${REFERENCE:-}" ]; then
  cmake --build "$REFERENCE" --target tavik-stats >/dev/null
  saver_of[reference]=$(realpath "$REFERENCE/tavik-stats")
  builds+=(reference)
fi

measure_work

# monitors N: the screen split into N monitors, the first taking the screen's output so that the
# server's own monitor of the whole screen makes way; 1 leaves the server's own.
monitors() {
  local name
  for name in M1 M2 M3 M4; do xrandr --delmonitor "$name" >/dev/null 2>&1 || true; done
  case $1 in
    1) ;;
    2) xrandr --setmonitor M1 1024/1024x1152/1152+0+0 screen >/dev/null
       xrandr --setmonitor M2 1024/1024x1152/1152+1024+0 none >/dev/null ;;
    4) xrandr --setmonitor M1 1024/1024x576/576+0+0 screen >/dev/null
       xrandr --setmonitor M2 1024/1024x576/576+1024+0 none >/dev/null
       xrandr --setmonitor M3 1024/1024x576/576+0+576 none >/dev/null
       xrandr --setmonitor M4 1024/1024x576/576+1024+576 none >/dev/null ;;
  esac
  [ "$(xrandr --listmonitors | sed -nE 's/^Monitors: ([0-9]+)$/\1/p')" = "$1" ] ||
    { echo "measure: the screen is not split into $1 monitors" >&2; exit 1; }
}

# wakeups BUILD: tavik-stats of BUILD for $seconds, a second past its start; prints its
# wake-ups a second.
wakeups() {
  local pid v0 v1 t0 t1
  "${saver_of[$1]}" 2>"$work/$1.log" &
  pid=$!
  wait_saver_window
  sleep 0.5
  v0=$(voluntary "$pid")
  t0=$(date +%s%N)
  sleep "$seconds"
  v1=$(voluntary "$pid")
  t1=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid" || true
  awk -v v="$(( v1 - v0 ))" -v ns="$(( t1 - t0 ))" 'BEGIN { printf "%.1f\n", v / (ns / 1e9) }'
}

start_virtual_display 2048x1152 "$work"
echo "tavik's wake-ups a second on 1, 2 and 4 monitors, $rounds rounds of $seconds s each" \
  "(builds: ${builds[*]}):"
layouts=(1 2 4)
for round in $(seq "$rounds"); do
  shift_by=$(( (round - 1) % 3 ))
  order=("${layouts[@]:$shift_by}" "${layouts[@]:0:$shift_by}")
  for n in "${order[@]}"; do
    monitors "$n"
    line="  round $round, $n monitor$([ "$n" = 1 ] || echo s):"
    run_order=("${builds[@]}")
    (( round % 2 )) || mapfile -t run_order < <(printf '%s\n' "${builds[@]}" | tac)
    for b in "${run_order[@]}"; do
      w=$(wakeups "$b")
      echo "$w" >>"$work/$b.$n"
      line="$line $b $w"
    done
    if [ ${#builds[@]} -eq 2 ]; then
      ratio=$(awk -v t="$(tail -n 1 "$work/this.$n")" -v r="$(tail -n 1 "$work/reference.$n")" \
        'BEGIN { printf "%.3f", t / r }')
      echo "$ratio" >>"$work/ratio.$n"
      line="$line; ratio $ratio"
    fi
    echo "$line"
  done
done

# median FILE: the median of the numbers in FILE, one a line.
median() {
  sort -n "$1" | awk '{ r[NR] = $1 } END { printf "%.3f", (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }'
}
echo "Medians:"
for n in "${layouts[@]}"; do
  line="  $n monitor$([ "$n" = 1 ] || echo s):"
  for b in "${builds[@]}"; do line="$line $b $(median "$work/$b.$n") a second"; done
  [ ${#builds[@]} -eq 2 ] && line="$line; ratio, this build to the reference, $(median "$work/ratio.$n")"
  echo "$line"
done
