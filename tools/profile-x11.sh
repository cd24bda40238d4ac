#!/usr/bin/env bash
# Where the CPU goes when tavik runs on Xvfb, set beside x11-baseline (tools/x11-baseline), with
# fills and with images (--images): for each client in turn on one Xvfb, perf samples the X
# server and then the client for the same time, and prints how many samples each took and their
# shares by library, and the X server's hottest places. The X server's pixel work is pixman's:
# its copy loop for what tavik and the baseline with images copy from their images, its fill
# loop for what any of them fills; the requests themselves are the server's own code (Xvfb).
# Usage: tools/profile-x11.sh [seconds [WIDTHxHEIGHT]] (10 s, 1920x1080). It builds the linux
# preset, or uses the configured build directory that TAVIK_BUILD names. Needs perf (linux-perf)
# and the right to profile (root, or a low enough kernel.perf_event_paranoid).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/measure-lib.sh
source tools/measure-lib.sh
seconds=${1:-10}
size=${2:-1920x1080}
command -v perf >/dev/null || { echo "profile-x11.sh: perf is not installed (linux-perf)" >&2; exit 1; }

measure_build tavik-stats x11-baseline
measure_work
start_virtual_display "$size" "$work"

# report DATA WHAT: the samples of one recording, by library, and its hottest places.
report() {
  echo "  $2: $(perf script -i "$1" 2>/dev/null | wc -l) samples"
  perf report -i "$1" --no-children --sort dso --stdio 2>/dev/null |
    awk '/^ +[0-9]/ && ++n <= 5 { printf "    %7s %s\n", $1, $2 }'
}

for client in tavik-stats x11-baseline "x11-baseline --images"; do
  # shellcheck disable=SC2086  # the client's name with its argument
  "$build/"$client 2>/dev/null &
  pid=$!
  sleep 1
  echo "$client at $size, $seconds s:"
  perf record -F 10000 -p "$xvfb_pid" -o "$work/server.data" -- sleep "$seconds" >/dev/null 2>&1
  report "$work/server.data" "Xvfb"
  perf report -i "$work/server.data" --no-children --sort dso,symbol --stdio 2>/dev/null |
    awk '/^ +[0-9]/ && ++n <= 6 { printf "      %7s %s %s\n", $1, $2, $4 }'
  perf record -F 10000 -p "$pid" -o "$work/client.data" -- sleep "$seconds" >/dev/null 2>&1
  report "$work/client.data" "$client"
  kill -TERM "$pid"
  wait "$pid" || true
done
