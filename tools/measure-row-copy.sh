#!/usr/bin/env bash
# Measures what a pixman compositor pays, a pixel, to copy a band of a client's rows by the gap
# that the band leaves in each row (bench/bench_row_copy.cpp): the cases run in interleaved
# rounds, and each gap's median time a pixel is set against the whole rows' (gap 0). It shows why
# the bound of a damage, not its area, sets what sway pays for a frame of many areas.
# Usage: tools/measure-row-copy.sh [ROUNDS] (9). It builds the linux preset, or uses the
# configured build directory that TAVIK_BUILD names.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-9}

# shellcheck source=tools/measure-lib.sh
source tools/measure-lib.sh
measure_build bench_row_copy

echo "Copying the rows x in [gap, 1920) of 1920 x 1080 with pixman_blt, $rounds interleaved rounds:"
"$build/bench/bench_row_copy" --benchmark_repetitions="$rounds" \
  --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null |
  awk -F, '
    # One line a round: BM_RowCopy/GAP, iterations, real time (ns), CPU time, unit, bytes/s,
    # items/s (pixels a second).
    $1 ~ /^"BM_RowCopy\/[0-9]+"$/ {
      gap = $1; gsub(/[^0-9]/, "", gap)
      if (!(gap in n)) order[++gaps] = gap
      ns[gap, ++n[gap]] = 1e9 / $7
    }
    function median(g,   i, j, t, a, k) {
      k = n[g]; for (i = 1; i <= k; i++) a[i] = ns[g, i]
      for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      low[g] = a[1]; high[g] = a[k]
      return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
    }
    END {
      for (i = 1; i <= gaps; i++) { g = order[i] + 0; sorted[i] = g }
      for (i = 1; i <= gaps; i++) for (j = i + 1; j <= gaps; j++) if (sorted[j] < sorted[i]) { t = sorted[i]; sorted[i] = sorted[j]; sorted[j] = t }
      whole = median(0)
      printf "  %8s %12s %17s %14s %14s\n", "gap (px)", "ns a pixel", "range", "/ whole rows", "a frame (us)"
      for (i = 1; i <= gaps; i++) {
        g = sorted[i]; m = median(g)
        printf "  %8d %12.3f %8.3f-%-8.3f %14.2f %14.0f\n", g, m, low[g], high[g], m / whole, m * (1920 - g) * 1080 / 1000
      }
    }'
