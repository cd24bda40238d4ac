#!/usr/bin/env bash
# tavik-trace refuses the numbers that are not what their text says, or that no screen or tick
# counter could hold, with "error: ..." and exit 1, before printing anything.
set -uo pipefail
trace=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# refused PATTERN ARGS...: exit 1, an error line matching the pattern, and no records.
refused() {
  local pattern=$1 got
  shift
  "$trace" "$@" >"$work/out" 2>"$work/err"
  got=$?
  [[ $got == 1 ]] || fail "exit $got, not 1, for: $*"
  grep -qx "error: $pattern" "$work/err" || fail "for $*: $(cat "$work/err")"
  [[ ! -s $work/out ]] || fail "records printed for: $*"
}

# The neighbours of the refused values that are good. First, since under Wine the first start's
# stderr comes late (the helpers that start with it hold the filter's pipe open).
printf '0.99999997\n0x1.fffffep-1\n1e-7\n' >"$work/random"
"$trace" --width 0x1p-126 --height 11520 --ticks 0 --tick-count 1e308 --random "$work/random" >/dev/null 2>"$work/err" ||
  fail "good values refused: $(cat "$work/err")"

# The screen's size: each bad value for the width, and for the height with the width good.
for value in nan -nan inf -inf 0 -0 -1 -1e-3; do
  refused "--width must be a positive finite number of twips: '$value'" \
    --width "$value" --height 11520 --ticks 1
  refused "--height must be a positive finite number of twips: '$value'" \
    --width 15360 --height "$value" --ticks 1
done
for value in 1e39 -1e39 1e-50 0x1p-150; do
  refused "--width is out of the range of single precision: '$value'" --width "$value" --height 11520 --ticks 1
done

# The tick count after Form_Load.
for value in nan inf -inf; do
  refused "--tick-count must be a finite number: '$value'" --width 15360 --height 11520 --ticks 1 --tick-count "$value"
done
for value in 1e-400 1e400 -1e400; do
  refused "--tick-count is out of the range of double precision: '$value'" \
    --width 15360 --height 11520 --ticks 1 --tick-count "$value"
done

# Random values: the bad one on line 2, after a good one.
random_line() {  # random_line PATTERN BYTES (for printf)
  printf "0.5\n$2\n0.25\n" >"$work/random"
  refused "random value on line 2 $1" --width 15360 --height 11520 --ticks 0 --random "$work/random"
}
random_line "is malformed: it holds a NUL byte" '0.5\0000'
random_line "is malformed: it holds a NUL byte" '\0000.5'
random_line "rounds to 1 in single precision: 0.99999999" '0.99999999'
random_line "rounds to 1 in single precision: 0x1.ffffffp-1" '0x1.ffffffp-1'
random_line "is out of the range of single precision: 1e-50" '1e-50'
# And a NUL byte in the last line, which has no line break.
printf '0.5\n0.25\000' >"$work/random"
refused "random value on line 2 is malformed: it holds a NUL byte" --width 15360 --height 11520 --ticks 0 --random "$work/random"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all refusal checks passed"
