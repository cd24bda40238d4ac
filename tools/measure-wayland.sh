#!/usr/bin/env bash
# Measures tavik on Wayland against its reference, side by side: each client runs alone in a
# compositor of its own, started for it (headless sway with the pixman renderer; headless
# Weston with pixman, where the clients take a fullscreen window), and the clients take turns
# in interleaved rounds, their order turning each round, so that what else the machine does
# falls on all of them alike. Per run: the CPU time of the client and of its compositor over
# SECONDS (a second after the start), from /proc/PID/schedstat, how often the client woke (its
# voluntary context switches), its resident memory, and its ticks a second (tavik-stats, the
# measuring build of the saver, and wayland-baseline say how many they delivered when they
# end). Per round, each client's CPU (client and compositor together) as a ratio to the
# reference's in the same round; printed, the median and the range of those ratios.
#
# The reference is wayland-baseline (tools/wayland-baseline): the least a full-screen saver
# does, two navy buffers and a plain rectangle where each of tavik's bubbles stands at each
# tick, so that its damage is tavik's own, bound and all (a compositor such as sway repaints
# the bound of a damage of many areas; tools/measure-row-copy.sh). With TAVIK_BEFORE
# naming another tavik-stats (today's, built from another tree), that runs in the rounds too.
#
# The settings: sway and Weston at 1920 x 1080 and 3840 x 2160, scale 1 (where tavik has the
# compositor compose its bubbles), and sway at scale 2 on the same modes (where tavik paints
# its buffers, as the reference does). Then the resident memory with one, two and four
# 1920 x 1080 outputs in one sway, per output; and tavik in a Weston whose output went off,
# nothing of it seen, at scale 1 and 2: its wake-ups, CPU and memory while paused.
# sway refuses root, so the compositors and clients run as the unprivileged test user
# (tests/unprivileged.sh).
# Usage: tools/measure-wayland.sh [SECONDS [ROUNDS]] (8 s, 5 rounds). It builds the linux
# preset, or uses the configured build directory that TAVIK_BUILD names. MEASURE_ONLY, given,
# names the parts to run (e.g. "sway-1920x1080-1 weston-3840x2160-1 memory asleep-2").
set -uo pipefail  # not -e: the compositor helpers poll with commands that fail until ready
cd "$(dirname "$0")/.." || exit 1
seconds=${1:-8}
rounds=${2:-5}

# shellcheck source=tools/measure-lib.sh
source tools/measure-lib.sh
measure_build tavik-stats wayland-baseline || exit 1
# shellcheck source=tests/e2e-lib.sh
source tests/e2e-lib.sh
# shellcheck source=tests/wayland/compositors.sh
source tests/wayland/compositors.sh
results=$(mktemp -d)
trap 'compositors_cleanup; rm -rf "$results"' EXIT

clients=(tavik baseline)
declare -A program
program[tavik]=$(user_copy "$build/tavik-stats")
program[baseline]=$(user_copy "$build/wayland-baseline")
if [ -n "${TAVIK_BEFORE:-}" ]; then
  cp "$TAVIK_BEFORE" "$results/tavik-before" || exit 1
  program[before]=$(user_copy "$results/tavik-before")
  clients=(before tavik baseline)
fi

resident_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }

# start_compositor SETTING [IDLE_S]: sway-WxH-SCALE or weston-WxH-SCALE, alone; sets
# compositor_pid. Weston turns its output off after IDLE_S seconds with no input (never: 0).
weston_socket=tavik-measure-$$
start_compositor() {
  local kind=${1%%-*} rest=${1#*-} size scale
  size=${rest%-*} scale=${rest##*-}
  if [ "$kind" = sway ]; then
    start_sway "$size" || return 1
    compositor_pid=$sway_pid
    if [ "$scale" != 1 ]; then
      wl_user swaymsg output HEADLESS-1 scale "$scale" >/dev/null || return 1
    fi
  else
    as_user_bg weston weston --backend=headless-backend.so --width="${size%x*}" \
      --height="${size#*x}" --scale="$scale" --use-pixman --socket="$weston_socket" \
      --idle-time="${2:-0}" || return 1
    compositor_pid=$bg_pid
    wait_until "$patience_s" answers "$weston_socket" || { echo "weston does not answer" >&2; return 1; }
    export WAYLAND_DISPLAY=$weston_socket
  fi
}

stop_compositor() {
  kill -TERM "$compositor_pid"
  wait_until "$patience_s" process_gone "$compositor_pid"
}

# run_one SETTING ROUND CLIENT: one run, its figures appended to $results/SETTING as
# "ROUND CLIENT CLIENT_CPU_S COMPOSITOR_CPU_S WAKEUPS_A_S RESIDENT_KB TICKS_A_S".
run_one() {
  local setting=$1 round=$2 client=$3 c0 s0 w0 t0 c1 s1 w1 t1 rss pid job
  start_compositor "$setting" || return 1
  as_user_bg "run-$client" "${program[$client]}" || return 1
  pid=$bg_pid job=$bg_job
  sleep 1
  c0=$(cpu_ns "$pid") s0=$(cpu_ns "$compositor_pid") w0=$(voluntary "$pid") t0=$(date +%s%N)
  sleep "$seconds"
  c1=$(cpu_ns "$pid") s1=$(cpu_ns "$compositor_pid") w1=$(voluntary "$pid") t1=$(date +%s%N)
  rss=$(resident_kb "$pid")
  kill -TERM "$pid"
  wait "$job" || true
  stop_compositor
  local ticks
  ticks=$(grep -m 1 -o '[0-9]* ticks in [0-9.]* s' "$work/run-$client.log" |
    awk '{ printf "%.1f", $1 / $4 }')
  awk -v r="$round" -v n="$client" -v c="$(( c1 - c0 ))" -v s="$(( s1 - s0 ))" \
    -v w="$(( w1 - w0 ))" -v ns="$(( t1 - t0 ))" -v rss="$rss" -v ticks="${ticks:-0}" \
    'BEGIN { printf "%d %s %.4f %.4f %.1f %d %s\n", r, n, c / ns, s / ns, w * 1e9 / ns, rss, ticks }' \
    >>"$results/$setting"
}

# summary SETTING: per client, the medians of its figures, and the median and range of its
# per-round ratio to the reference's CPU.
summary() {
  awk -v setting="$1" '
    function median(list, n,   i, j, t, a) {
      split(list, a, " ")
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    function low(list,   i, a, n, m) { n = split(list, a, " "); m = a[1]; for (i = 2; i <= n; i++) if (a[i] < m) m = a[i]; return m }
    function high(list,   i, a, n, m) { n = split(list, a, " "); m = a[1]; for (i = 2; i <= n; i++) if (a[i] > m) m = a[i]; return m }
    { total[$1, $2] = $3 + $4; cpu[$2] = cpu[$2] " " 100 * $3; comp[$2] = comp[$2] " " 100 * $4
      wake[$2] = wake[$2] " " $5; rss[$2] = rss[$2] " " $6 / 1024; tick[$2] = tick[$2] " " $7
      runs[$2]++; rounds[$1] = 1; if (!($2 in order)) { order[$2] = ++clients; name[clients] = $2 } }
    END {
      printf "%s (%d rounds):\n", setting, runs["baseline"]
      printf "  %-9s %16s %9s %11s %10s %9s %9s\n", "client", "CPU / baseline", "range", "client %", "server %", "wakes/s", "RSS MB"
      for (k = 1; k <= clients; k++) {
        c = name[k]; ratios = ""; n = 0
        for (r in rounds) if ((r, c) in total && (r, "baseline") in total) { ratios = ratios " " total[r, c] / total[r, "baseline"]; n++ }
        printf "  %-9s %16.2f %4.2f-%4.2f %11.2f %10.2f %9.0f %9.1f  (%s ticks/s)\n", c, median(ratios, n), low(ratios), high(ratios),
          median(cpu[c], runs[c]), median(comp[c], runs[c]), median(wake[c], runs[c]), median(rss[c], runs[c]), median(tick[c], runs[c])
      }
    }' "$results/$1"
}

# outputs_memory N: the resident memory of each client with N outputs of 1920 x 1080 in one
# sway, in MB, whole and per output.
outputs_memory() {
  local n=$1 client pid job i
  start_sway 1920x1080 || return 1
  compositor_pid=$sway_pid
  for (( i = 1; i < n; i++ )); do add_output 1920x1080 $(( 1920 * i )) >/dev/null || return 1; done
  for client in "${clients[@]}"; do
    as_user_bg "mem-$client" "${program[$client]}" || return 1
    pid=$bg_pid job=$bg_job
    sleep 3
    awk -v c="$client" -v n="$n" -v kb="$(resident_kb "$pid")" \
      'BEGIN { printf "  %-9s %d output(s): %6.1f MB, %5.1f MB an output\n", c, n, kb / 1024, kb / 1024 / n }'
    kill -TERM "$pid"
    wait "$job" || true
  done
  stop_compositor
}

# asleep SCALE: each tavik in a headless Weston of 1920 x 1080 at SCALE (its output SCALE times
# as many device pixels across) whose output goes off
# after a second with no input, so that nothing of the saver is seen: once it is quiet, how
# often it wakes, its CPU and the compositor's, and its resident memory then against while
# shown.
asleep() {
  local client pid job shown before woke c0 s0 w0 t0
  for client in "${clients[@]}"; do
    [ "$client" = baseline ] && continue
    start_compositor "weston-1920x1080-$1" 1 || return 1
    as_user_bg "asleep-$client" "${program[$client]}" || return 1
    pid=$bg_pid job=$bg_job
    sleep 0.5
    shown=$(resident_kb "$pid")
    for _ in $(seq 60); do
      before=$(voluntary "$pid")
      sleep 1
      woke=$(( $(voluntary "$pid") - before ))
      (( woke <= 3 )) && break
    done
    c0=$(cpu_ns "$pid") s0=$(cpu_ns "$compositor_pid") w0=$(voluntary "$pid") t0=$(date +%s%N)
    sleep "$seconds"
    awk -v c="$client" -v shown="$shown" -v rss="$(resident_kb "$pid")" \
      -v cpu="$(( $(cpu_ns "$pid") - c0 ))" -v server="$(( $(cpu_ns "$compositor_pid") - s0 ))" \
      -v w="$(( $(voluntary "$pid") - w0 ))" -v ns="$(( $(date +%s%N) - t0 ))" 'BEGIN {
        printf "  %-9s %.1f wakes/s, %.3f %% of a core, Weston %.3f %%; resident %.1f MB asleep, %.1f MB shown\n",
          c, w * 1e9 / ns, 100 * cpu / ns, 100 * server / ns, rss / 1024, shown / 1024 }'
    kill -TERM "$pid"
    wait "$job" || true
    stop_compositor
  done
}

settings=${MEASURE_ONLY:-sway-1920x1080-1 sway-3840x2160-1 weston-1920x1080-1 weston-3840x2160-1 sway-1920x1080-2 sway-3840x2160-2 memory asleep-1 asleep-2}
echo "Each run alone in its compositor, $seconds s a run, $rounds rounds, clients in turn: ${clients[*]}"
for setting in $settings; do
  case $setting in
    memory)
      echo "Resident memory in one sway with 1, 2 and 4 outputs of 1920 x 1080:"
      for n in 1 2 4; do outputs_memory "$n" || exit 1; done
      continue ;;
    asleep-*)
      echo "Asleep in Weston at 1920 x 1080 (in its own coordinates), scale ${setting#asleep-}, over $seconds s:"
      asleep "${setting#asleep-}" || exit 1
      continue ;;
  esac
  for round in $(seq "$rounds"); do
    # The order turns each round.
    order=("${clients[@]:round % ${#clients[@]}}" "${clients[@]:0:round % ${#clients[@]}}")
    for client in "${order[@]}"; do
      run_one "$setting" "$round" "$client" || { echo "$setting: $client did not run" >&2; exit 1; }
    done
  done
  summary "$setting"
done
