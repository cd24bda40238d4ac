#!/usr/bin/env bash
# The full-screen saver keeping the screen against what another client, or the screen itself,
# does to it (and the guest against a window destroyed while it starts): each case judges what
# the user sees on the screen, not what the saver's window holds.
# Usage: keeper.sh CASE. The environment names the programs: TAVIK, X11_PROBE, X11_HOSTILE.
set -uo pipefail
# shellcheck source=tests/e2e-lib.sh
source "$(dirname "$0")/../e2e-lib.sh"

: "${TAVIK:?}" "${X11_PROBE:?}" "${X11_HOSTILE:?}"
fail_context=${1:-}
e2e_begin

wait_shown() { wait_for_window Form1; }

end_with_key() { expect_input_ends key a; }

# The root window's picture, as the screen shows it, is the saver's.
screen_covered() {
  screenshot "$work/screen.png"
  shows_saver "$work/screen.png"
}
expect_screen_covered() {
  wait_until "$patience_s" screen_covered ||
    fail "$1: the screen shows $(colour_counts "$work/screen.png" | head -n 4 | tr '\n' ' ')"
}

# Whether bubbles show outside the top-left W x H of the screen.
bubbles_beyond() {
  screenshot "$work/screen.png"
  convert "$work/screen.png" -fill '#000080' -draw "rectangle 0,0 $(( $1 - 1 )),$(( $2 - 1 ))" \
    "$work/beyond.png"
  colour_counts "$work/beyond.png" | has_match '#00FFFF'
}

case_resize_restarts() {
  # A screen grown with RandR is a new screen: the bubbles go all over it, not only over the
  # first 800 x 600.
  start_x_server Xvfb -screen 0 1280x1024x24
  start_x_server Xephyr -screen 800x600 -resizeable
  start_saver "$TAVIK"
  wait_shown
  sleep 0.5
  xrandr -s 1280x1024 || fail "xrandr -s 1280x1024"
  wait_until "$patience_s" bubbles_beyond 800 600 || fail "no bubble outside the first 800x600 in $patience_s s"
  expect_screen_covered "at 1280x1024"
  end_with_key
}

# Another client puts the saver's window into a 1x1 window of its own, mapped or not: the saver
# takes it back, covering the screen with the focus on it, and does not give up 5 s later.
reparented() {
  start_x_server Xvfb -screen 0 1024x768x24
  start_saver "$TAVIK"
  wait_shown
  expect_screen_covered "before"
  "$X11_HOSTILE" reparent "$1" >"$work/other" &
  on_cleanup stop_process "$!"
  wait_until "$patience_s" grep -q reparented "$work/other" || fail "could not reparent the window"
  expect_screen_covered "reparented, $1"
  wait_until "$patience_s" keyboard_taken || fail "reparented, $1: the saver has not taken the keyboard"
  [ "$(xwininfo -name Form1 -tree | grep -c 'Parent window id: .*(the root window)')" -eq 1 ] ||
    fail "reparented, $1: the window is not back in the root: $(xwininfo -name Form1 -tree)"
  sleep 5.5
  saver_running || fail "reparented, $1: the saver gave up"
  expect_screen_covered "reparented, $1, 5 s later"
  end_with_key
}
case_reparented_unmapped() { reparented unmapped; }
case_reparented_mapped() { reparented mapped; }

case_cursor_defined() {
  start_x_server Xvfb -screen 0 1024x768x24
  start_saver "$TAVIK"
  wait_shown
  wait_until "$patience_s" eval '[ "$("$X11_PROBE" cursor)" = hidden ]' || fail "the pointer is not hidden"
  "$X11_HOSTILE" define-cursor >/dev/null || fail "could not define a cursor"
  wait_until "$patience_s" eval '[ "$("$X11_PROBE" cursor)" = hidden ]' || fail "another client's cursor shows"
  sleep 1
  [ "$("$X11_PROBE" cursor)" = hidden ] || fail "another client's cursor shows a second later"
  end_with_key
  wait_until "$patience_s" eval '[ "$("$X11_PROBE" cursor)" = visible ]' || fail "the pointer is not shown again"
}

case_cursor_defined_often() {
  # Another client gives the saver's windows, the monitor's inside the main one among them, a
  # cursor again and again: the saver, which holds no pointer grab to carry the empty cursor,
  # gives the windows theirs again each time the server shows another, and once the other
  # client stops, the pointer stays hidden.
  start_x_server Xvfb -screen 0 1024x768x24
  start_saver "$TAVIK"
  wait_shown
  wait_until "$patience_s" eval '[ "$("$X11_PROBE" cursor)" = hidden ]' || fail "the pointer is not hidden"
  local seen
  seen=$("$X11_HOSTILE" define-cursor-often 40) || fail "could not give the windows a cursor: $seen"
  echo "  $seen"
  wait_until "$patience_s" eval '[ "$("$X11_PROBE" cursor)" = hidden ]' || fail "another client's cursor shows"
  sleep 1
  [ "$("$X11_PROBE" cursor)" = hidden ] || fail "another client's cursor shows a second later"
  end_with_key
  wait_until "$patience_s" eval '[ "$("$X11_PROBE" cursor)" = visible ]' || fail "the pointer is not shown again"
}

case_pseudo_colour_shown() {
  # An 8-bit PseudoColor default visual, as the screen shows it through its installed colormap.
  start_x_server Xvfb -screen 0 640x480x8 -cc 3
  start_saver "$TAVIK"
  wait_shown
  expect_screen_covered "8-bit PseudoColor"
  wait_until "$patience_s" eval 'screen_covered && colour_counts "$work/screen.png" | has_match "#00FFFF"' ||
    fail "no cyan bubble rings: $(colour_counts "$work/screen.png" | head -n 4 | tr '\n' ' ')"
  cp "$work/screen.png" "$work/before.png"
  wait_until "$patience_s" eval 'screenshot "$work/after.png" && pictures_differ "$work/before.png" "$work/after.png"' ||
    fail "nothing moved"
  end_with_key
}

installed_is() { [ "$("$X11_HOSTILE" installed)" = "$1" ]; }

case_own_colormap_installed() {
  # An 8-bit GrayScale default visual cannot show the colours: the saver draws in a PseudoColor
  # visual with a colormap of its own, which it installs while it shows, and the default
  # colormap is back once it has ended.
  start_x_server Xvfb -screen 0 640x480x8 -cc 1
  start_saver "$TAVIK"
  wait_shown
  wait_until "$patience_s" installed_is other || fail "the saver's colormap is not installed"
  end_with_key
  wait_until "$patience_s" installed_is default || fail "the default colormap is not installed again"
}

case_nothing_under_reached() {
  # The saver holds no grab: a key, a click of any button, a turn of the wheel reach the saver
  # (through the focus, and its window on top of all) and end it, never the window under it.
  start_x_server Xvfb -screen 0 1024x768x24
  "$X11_HOSTILE" witness >"$work/witness" &
  local witness=$! input
  on_cleanup stop_process "$witness"
  wait_until "$patience_s" grep -q '^witness' "$work/witness" || fail "no window under the saver"
  for input in "key a" "click 1" "click 2" "click 3" "click 4"; do
    start_saver "$TAVIK"
    wait_shown
    # shellcheck disable=SC2086  # the input is a command line for xdotool
    expect_input_ends $input
  done
  stop_process "$witness"
  grep -qx "keys 0 buttons 0" "$work/witness" ||
    fail "the window under the saver got input: $(cat "$work/witness")"
}

case_guest_destroyed_race() {
  # A guest whose window is destroyed while it starts ends with status 0, or says there is no
  # window; never a raw X error.
  start_x_server Xvfb -screen 0 640x480x24
  "$X11_HOSTILE" guest-race "$TAVIK" 200 >"$work/race" || fail "no race"
  sort "$work/race" | uniq -c | sed 's/^/  /'
  local others
  others=$(grep -v -x -e 0 -e "no window" "$work/race")
  [ -z "$others" ] || fail "guests ended otherwise: $(sort <<<"$others" | uniq -c | head -n 5)"
}

case=${1:?a case}
declare -F "case_$case" >/dev/null || fail "no case $case"
"case_$case"
echo "ok: $case"
