#!/usr/bin/env bash
# End-to-end tests of tavik in a virtual X display of its own, driven by real X input.
# Usage: e2e.sh CASE. The environment names the programs: TAVIK, X11_PROBE, and END_WITHIN_MS,
# how soon the saver must be gone after the input that ends it.
set -uo pipefail
# shellcheck source=tools/virtual-display.sh
source "$(dirname "$0")/../../tools/virtual-display.sh"

: "${TAVIK:?}" "${X11_PROBE:?}" "${END_WITHIN_MS:=200}"
work=$(mktemp -d)
xvfb_pid=""
saver_pid=""

cleanup() {
  [ -n "$saver_pid" ] && kill -KILL "$saver_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/stderr" ] && sed 's/^/  saver: /' "$work/stderr" >&2
  exit 1
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# A display of its own, on a number the server picks, so that tests can run side by side.
start_display() {
  start_virtual_display "$1" "$work" || fail "no virtual display"
}

start_saver() {
  "$TAVIK" "$@" 2>"$work/stderr" &
  saver_pid=$!
}

# Waits until the saver's window is on the screen and the saver has seen where the pointer is.
wait_shown() {
  for _ in $(seq 500); do
    xwininfo -root -children 2>/dev/null | grep -q '"Form1"' && break
    saver_running || fail "the saver ended before its window was shown"
    sleep 0.01
  done
  xwininfo -root -children | grep -q '"Form1"' || fail "no window \"Form1\""
  sleep 0.3
}

saver_running() {
  local state
  state=$(awk '{print $3}' "/proc/$saver_pid/stat" 2>/dev/null) || return 1
  [ "$state" != Z ]
}

# Expects the saver to be gone within $1 ms of $2 (a time from now_ms), with status $3.
expect_end() {
  local limit=$1 since=$2 want=$3 status elapsed
  while saver_running; do
    (( $(now_ms) - since > limit + 2000 )) && fail "still running $(( limit + 2000 )) ms later"
    sleep 0.002
  done
  elapsed=$(( $(now_ms) - since ))
  wait "$saver_pid"
  status=$?
  saver_pid=""
  (( elapsed <= limit )) || fail "ended after $elapsed ms, more than $limit"
  [ "$status" -eq "$want" ] || fail "exit status $status, expected $want"
  echo "  ended in $elapsed ms with status $status"
}

expect_running_for() {
  sleep "$1"
  saver_running || fail "the saver ended on: $2"
}

expect_pointer() {
  local seen
  seen=$("$X11_PROBE" cursor) || fail "cannot read the pointer"
  [ "$seen" = "$1" ] || fail "pointer $seen, expected $1 ($2)"
}

expect_no_window() {
  ! xwininfo -root -children | grep -q '"Form1"' || fail "the window is still there"
}

# Ends the saver with a key press and checks that it went within the limit.
end_with_key() {
  local t
  t=$(now_ms)
  xdotool key a
  expect_end "$END_WITHIN_MS" "$t" 0
}

colours_of() {
  convert "$1" -format '%c' histogram:info:- | grep -o '#[0-9A-F]\{6\}' | sort | tr '\n' ' '
}

case_covers() {  # $1: the screen's size
  start_display "$1"
  start_saver
  wait_shown
  local info
  info=$(xwininfo -name Form1)
  local w=${1%x*} h=${1#*x}
  for want in "Width: $w" "Height: $h" "Absolute upper-left X:  0" "Absolute upper-left Y:  0" \
              "Map State: IsViewable" "Override Redirect State: yes"; do
    grep -q "$want" <<<"$info" || fail "window: no \"$want\" in: $info"
  done
  expect_pointer hidden "while the saver runs"
  import -window root "$work/a.png"
  sleep 1
  import -window root "$work/b.png"
  local colours
  colours=$(colours_of "$work/a.png")
  [ "$colours" = "#000080 #00FFFF #FFFFFF " ] || fail "colours on the screen: $colours"
  local differing
  differing=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)
  (( ${differing%% *} > 0 )) || fail "two screenshots a second apart are the same"
  end_with_key
  expect_pointer visible "after the end"
  expect_no_window
}

case_ends_on_input() {
  start_display 1024x768
  local input t
  for input in "key a" "key Shift_L" "key Control_R" "mousedown 1" "mousedown 3" "mousedown 4" \
               "mousemove_relative -- 1 0" "mousemove_relative -- 0 -1"; do
    start_saver
    wait_shown
    t=$(now_ms)
    # shellcheck disable=SC2086  # the input is a command line for xdotool
    xdotool $input
    expect_end "$END_WITHIN_MS" "$t" 0 || exit 1
    [ -s "$work/stderr" ] && fail "$input: the saver said: $(cat "$work/stderr")"
    expect_pointer visible "after $input"
    xdotool mouseup 1 mouseup 3 mouseup 4 2>/dev/null
  done
}

case_unmoved_pointer() {
  start_display 1024x768
  start_saver
  wait_shown
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  for _ in 1 2 3; do xdotool mousemove "$X" "$Y"; done
  expect_running_for 0.5 "the pointer moved to where it already was"
  local t
  t=$(now_ms)
  xdotool mousemove_relative -- 1 0
  expect_end "$END_WITHIN_MS" "$t" 0
}

case_command_lines() {
  start_display 800x600
  local args
  for args in "" "/s" "/p 1234" "/c" "--help" "-window-id 42 extra"; do
    # shellcheck disable=SC2086  # each line is a list of arguments
    start_saver $args
    wait_shown
    xwininfo -name Form1 | grep -q "Width: 800" || fail "'$args': the window is not full screen"
    end_with_key || exit 1
  done
}

case_signals() {
  start_display 1024x768
  local name number t
  for name in TERM INT HUP; do
    number=$(kill -l "$name")
    start_saver
    wait_shown
    t=$(now_ms)
    kill -"$name" "$saver_pid"
    expect_end "$END_WITHIN_MS" "$t" $(( 128 + number )) || exit 1
    [ -s "$work/stderr" ] && fail "SIG$name: the saver said: $(cat "$work/stderr")"
    expect_pointer visible "after SIG$name"
    expect_no_window
  done
}

case_lost_display() {
  start_display 1024x768
  start_saver
  wait_shown
  local t
  t=$(now_ms)
  kill -KILL "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  expect_end 1000 "$t" 1
  grep -q "^tavik: lost the connection to the X display$" "$work/stderr" ||
    fail "message: $(cat "$work/stderr")"
}

case_no_display() {
  local status
  env -u DISPLAY "$TAVIK" 2>"$work/stderr"
  status=$?
  [ "$status" -eq 1 ] || fail "without DISPLAY: status $status"
  grep -q "^tavik: no X display to run on (DISPLAY is not set)$" "$work/stderr" ||
    fail "without DISPLAY: $(cat "$work/stderr")"
  local unused=$(( 20000 + RANDOM ))
  for name in ":$unused" "not a display"; do
    DISPLAY=$name "$TAVIK" 2>"$work/stderr"
    status=$?
    [ "$status" -eq 1 ] || fail "DISPLAY=$name: status $status"
    grep -q "^tavik: cannot open the X display \"$name\"$" "$work/stderr" ||
      fail "DISPLAY=$name: $(cat "$work/stderr")"
  done
}

case_grab_refused() {
  # Another client holds both grabs for longer than the saver keeps asking: the saver runs all
  # the same, and ends on the first key that reaches its window once the other lets go.
  start_display 1024x768
  "$X11_PROBE" hold-grab 1800 >"$work/grab" &
  local holder=$!
  for _ in $(seq 200); do [ -s "$work/grab" ] && break; sleep 0.01; done
  grep -q "keyboard held, pointer held" "$work/grab" || fail "could not take the grabs first"
  start_saver
  wait_shown
  wait "$holder"
  expect_running_for 0.1 "nothing"
  end_with_key
}

case=${1:?a case}
case $case in
  covers_1024x768) case_covers 1024x768 ;;
  covers_1440x2560) case_covers 1440x2560 ;;
  ends_on_input) case_ends_on_input ;;
  unmoved_pointer) case_unmoved_pointer ;;
  command_lines) case_command_lines ;;
  signals) case_signals ;;
  lost_display) case_lost_display ;;
  no_display) case_no_display ;;
  grab_refused) case_grab_refused ;;
  *) fail "no case $case" ;;
esac
echo "ok: $case"
