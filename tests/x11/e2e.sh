#!/usr/bin/env bash
# End-to-end tests of tavik in a virtual X display of its own, driven by real X input.
# Usage: e2e.sh CASE. The environment names the programs: TAVIK and X11_PROBE.
set -uo pipefail
# shellcheck source=tests/e2e-lib.sh
source "$(dirname "$0")/../e2e-lib.sh"

: "${TAVIK:?}" "${X11_PROBE:?}"
fail_context=${1:-}
e2e_begin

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
  ! xwininfo -root -children | has_match '"Form1"' || fail "the window is still there"
}

end_with_key() {
  expect_input_ends key a
}

case_covers() {  # $1: the screen's size
  start_display "$1"
  start_saver "$TAVIK"
  wait_shown
  local info
  info=$(xwininfo -name Form1)
  local w=${1%x*} h=${1#*x}
  for want in "Width: $w" "Height: $h" "Absolute upper-left X:  0" "Absolute upper-left Y:  0" \
              "Map State: IsViewable" "Override Redirect State: yes"; do
    grep -q "$want" <<<"$info" || fail "window: no \"$want\" in: $info"
  done
  expect_pointer hidden "while the saver runs"
  expect_bubbles_moving 1
  end_with_key
  expect_pointer visible "after the end"
  expect_no_window
}

case_ends_on_input() {
  start_display 1024x768
  local input
  for input in "key a" "key Shift_L" "key Control_R" "mousedown 1" "mousedown 3" "mousedown 4" \
               "mousemove_relative -- 1 0" "mousemove_relative -- 0 -1"; do
    start_saver "$TAVIK"
    wait_shown
    # shellcheck disable=SC2086  # the input is a command line for xdotool
    expect_input_ends $input
    [ -s "$work/saver.log" ] && fail "$input: the saver said: $(cat "$work/saver.log")"
    expect_pointer visible "after $input"
    xdotool mouseup 1 mouseup 3 mouseup 4 2>/dev/null
  done
}

case_unmoved_pointer() {
  start_display 1024x768
  start_saver "$TAVIK"
  wait_shown
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  for _ in 1 2 3; do xdotool mousemove "$X" "$Y"; done
  expect_running_for 0.5 "the pointer moved to where it already was"
  expect_input_ends mousemove_relative -- 1 0
}

case_command_lines() {
  start_display 800x600
  start_saver "$TAVIK"
  wait_shown
  xwininfo -name Form1 | has_match "Width: 800" || fail "no arguments: the window is not full screen"
  end_with_key
  # The Windows program's arguments, and others, are mistakes here: no window, status 2.
  local args
  for args in "/s" "/p 1234" "/c" "-help" "--helpme" "-window-id 42 extra"; do
    # shellcheck disable=SC2086  # each line is a list of arguments
    start_saver "$TAVIK" $args
    expect_end "$(now_ms)" 2
    ! xwininfo -root -tree | has_match '"Form1"' || fail "'$args': a window Form1 is there"
  done
}

case_signals() {
  start_display 1024x768
  local name number t
  for name in TERM INT HUP; do
    number=$(kill -l "$name")
    start_saver "$TAVIK"
    wait_shown
    t=$(now_ms)
    kill -"$name" "$saver_pid"
    expect_end "$t" $(( 128 + number ))
    [ -s "$work/saver.log" ] && fail "SIG$name: the saver said: $(cat "$work/saver.log")"
    expect_pointer visible "after SIG$name"
    expect_no_window
  done
}

case_lost_display() {
  start_display 1024x768
  start_saver "$TAVIK"
  wait_shown
  local t
  t=$(now_ms)
  stop_virtual_display KILL
  expect_end "$t" 1
  grep -q "^tavik: lost the connection to the X display$" "$work/saver.log" ||
    fail "message: $(cat "$work/saver.log")"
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
  # Another client holds both grabs as the saver starts and lets go a second later, within the
  # 2 s that the saver waits, unmapped, for it: the saver shows then, and ends on the first key.
  start_display 1024x768
  "$X11_PROBE" hold-grab 1000 >"$work/grab" &
  local holder=$!
  on_cleanup stop_process "$holder"
  wait_until "$patience_s" grep -q "keyboard held, pointer held" "$work/grab" ||
    fail "could not take the grabs first"
  start_saver "$TAVIK"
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
