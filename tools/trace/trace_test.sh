#!/usr/bin/env bash
# Drives tavik-trace as a developer would: its record format, its options and its exit codes,
# and the values it refuses.
set -uo pipefail
trace=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect_exit CODE ARGS...: runs the trace, keeps stdout and stderr in $work/out and $work/err.
expect_exit() {
  local code=$1
  shift
  "$trace" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [[ $got == "$code" ]] || fail "exit $got, not $code, for: $*"
}

expect_line() {  # expect_line LINE_NUMBER TEXT
  local got
  got=$(sed -n "$1p" "$work/out")
  [[ $got == "$2" ]] || fail "line $1 is '$got', not '$2'"
}

# Records: one load line, then per printed tick a tick line and twenty bubble lines.
expect_exit 0 --width 15360 --height 11520 --ticks 1
expect_line 1 "load 15360 11520"
expect_line 2 "tick 2 int16"
expect_line 3 "bubble 0 -61 89.1682816 -61 89.168279512420483 double 0"
expect_line 22 "bubble 19 -257 -153.12027 -257 -153.12026565015589 double 0"
[[ $(wc -l <"$work/out") == 22 ]] || fail "one tick is not 22 lines"

expect_exit 0 --width 9607.5 --height 8107.5 --ticks 3000 --every 1000
expect_line 1 "load 9607.5 8108"
[[ $(grep -c '^tick' "$work/out") == 3 ]] || fail "--every 1000 over 3000 ticks is not 3 ticks"
expect_line 2 "tick 1001 int16"
[[ $(grep -c '^bubble' "$work/out") == 60 ]] || fail "3 ticks are not 60 bubble lines"

# The re-entry flag agrees with the kind of BubbleX.
expect_exit 0 --width 15360 --height 36000 --ticks 200
awk '$1 == "bubble" && (($7 == "single") != ($8 == 1)) { bad = 1 } END { exit bad }' "$work/out" ||
  fail "re-entry flag and kind disagree"
awk '$1 == "bubble" && $8 == 1 && $5 != 36000 { bad = 1 } END { exit bad }' "$work/out" ||
  fail "a bubble on the tall screen re-entered elsewhere than 36000"
grep -q ' 1$' "$work/out" || fail "no re-entry in 200 ticks"

# TickCount starts in the narrowest kind and widens as it passes each limit.
expect_exit 0 --width 15360 --height 11520 --ticks 1 --tick-count 32767
expect_line 2 "tick 32768 int32"
expect_exit 0 --width 15360 --height 11520 --ticks 1 --tick-count 2147483647
expect_line 2 "tick 2147483648 double"
expect_exit 0 --width 15360 --height 11520 --ticks 1 --tick-count 1.5
expect_line 2 "tick 2.5 double"
expect_exit 0 --width 15360 --height 11520 --ticks 1 --tick-count -32768
expect_line 2 "tick -32767 int16"

# Random values from a file, decimal or hexadecimal: 0.35 is a jitter of exactly 3.5 in single
# precision, so bubble 0 rises from 0 to -64, not -63.
{
  echo 0.35
  echo 0x1p-1
  for _ in $(seq 18); do echo 0; done
} >"$work/random"
expect_exit 0 --width 15360 --height 11520 --ticks 1 --random "$work/random"
expect_line 3 "bubble 0 -64 89.1682816 -64 89.168279512420483 double 0"
expect_line 4 "bubble 1 -75 74.7505646 -75 74.750567329428208 double 0"
expect_exit 1 --width 15360 --height 11520 --ticks 2 --random "$work/random"
grep -qx 'error: out of random values after 20' "$work/err" || fail "running out: $(cat "$work/err")"
[[ $(wc -l <"$work/out") == 22 ]] || fail "the tick before running out is not kept"

# A bad line is refused before the first tick, even where no draw would reach it.
long=$(printf '0.%0300d' 5)
for bad in 1 1.0 -0.5 nan 0.5x '' 0x1p0 "$long"; do
  printf '0.5\n%s\n' "$bad" >"$work/random"
  for ticks in 1 0; do
    expect_exit 1 --width 15360 --height 11520 --ticks $ticks --random "$work/random"
    grep -q '^error: random value on line 2 ' "$work/err" || fail "value '${bad:0:20}': $(cat "$work/err")"
    [[ ! -s $work/out ]] || fail "records printed for a bad random file (value '${bad:0:20}')"
  done
done
# A file with no line breaks is not read into memory whole.
expect_exit 1 --width 15360 --height 11520 --ticks 1 --random /dev/zero
grep -q '^error: random value on line 1 is malformed' "$work/err" || fail "/dev/zero: $(cat "$work/err")"

# Output that cannot be written is a failure, not a success. (Skipped where the trace's output
# reaches the file through a pipe of the caller's, which then fails first.)
if [[ -w /dev/full && -z ${TRACE_OUTPUT_PIPED:-} ]]; then
  "$trace" --width 15360 --height 11520 --ticks 3 >/dev/full 2>"$work/err"
  got=$?
  [[ $got == 1 ]] || fail "exit $got, not 1, writing to a full device"
  grep -q '^error: cannot write the output$' "$work/err" || fail "full device: $(cat "$work/err")"
fi

# Errors the saver does not trap.
expect_exit 1 --width 15360 --height 4e9 --ticks 1
grep -qx 'error: overflow' "$work/err" || fail "--height 4e9: $(cat "$work/err")"
[[ ! -s $work/out ]] || fail "a failed load printed records"
expect_exit 0 --width 15360 --height 2147483520 --ticks 30

# Bad arguments.
for args in "" "--width 1 --height 1" "--width 1 --height 1 --ticks" "--width x --height 1 --ticks 1" \
  "--width 1 --height 1 --ticks -1" "--width 1 --height 1 --ticks 1.5" "--width 1 --height 1 --ticks 1 --every 0" \
  "--width 1 --height 1 --ticks 1 --tick-count z" "--width 1 --width 2 --height 1 --ticks 1" \
  "--width 1 --height 1 --ticks 1 --speed 3" "--width 1 --height 1 --ticks 1 --random $work/missing"; do
  # shellcheck disable=SC2086
  expect_exit 2 $args
  grep -q '^usage: tavik-trace' "$work/err" || fail "no usage for: $args"
  [[ ! -s $work/out ]] || fail "output for bad arguments: $args"
done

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

# tavik-trace refuses the numbers that are not what their text says, or that no screen or tick
# counter could hold, with "error: ..." and exit 1, before printing anything. Their good
# neighbours are taken.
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
echo "all trace checks passed"
