#!/usr/bin/env bash
# tavik against hostile X servers and clients, each case in X servers of its own: it must never
# hang, never fight another client for the screen, never let the keys typed at the covered
# screen reach another window, and never leave the screen covered with no way out.
# Usage: hostile.sh CASE. The environment names the programs: TAVIK, X11_PROBE and X11_HOSTILE
# (the other client).
set -uo pipefail
# shellcheck source=tests/e2e-lib.sh
source "$(dirname "$0")/../e2e-lib.sh"
# shellcheck source=tools/measure-lib.sh
source "$(dirname "$0")/../../tools/measure-lib.sh"

: "${TAVIK:?}" "${X11_PROBE:?}" "${X11_HOSTILE:?}"
fail_context=${1:-}
e2e_begin

# start_server PROGRAM ARGS...: an X server of its own (Xvfb, Xephyr) with those screens and
# options, on a number it picks (-displayfd); sets DISPLAY and server_pid, and the cleanup ends
# it. The displays of tools/virtual-display.sh have a single 24-bit screen; these cases need
# more screens, other depths and visuals, and a server that can be resized.
start_server() { start_x_server "$@"; }

# An Xvfb that stop_virtual_display ends.
start_xvfb() {
  start_server Xvfb "$@"
  xvfb_pid=$server_pid
}

end_with_key() { expect_input_ends key a; }

expect_stderr() {  # the saver's whole stderr, one line
  [ "$(cat "$work/saver.log")" = "$1" ] || fail "the saver said: '$(cat "$work/saver.log")', not '$1'"
}

expect_covering() {  # $1 WxH, $2 the display with the screen
  local info w=${1%x*} h=${1#*x}
  info=$(xwininfo -display "${2:-$DISPLAY}" -name Form1 2>&1)
  for want in "Width: $w" "Height: $h" "Absolute upper-left X:  0" "Absolute upper-left Y:  0" \
              "Map State: IsViewable"; do
    grep -q "$want" <<<"$info" || fail "window: no \"$want\" in: $info"
  done
}

# Waits for the condition $1... to hold, as long as the tests wait for anything.
within() { wait_until "$patience_s" "$@"; }

# Signals end the saver whatever the server does: $1 sets the server up to not answer once the
# saver waits on it, $2 undoes it.
signals_while() {
  local setup=$1 name number t
  for name in TERM INT HUP; do
    number=$(kill -l "$name")
    $setup
    sleep 0.3
    t=$(now_ms)
    kill -"$name" "$saver_pid"
    expect_end "$t" $(( 128 + number )) || exit 1
    $2
  done
}

# The setup of the servers that never answer: the saver only has to be started.
start_tavik() { start_saver "$TAVIK"; }

stop_server() {
  start_saver "$TAVIK"
  wait_shown
  kill -STOP "$xvfb_pid"
}
continue_server() {
  kill -CONT "$xvfb_pid"
  # The server, running again, has yet to see that the saver's connection has closed.
  within pointer_visible || fail "the pointer is not shown again"
  within no_saver_window || fail "the window is still there"
}
pointer_visible() { "$X11_PROBE" cursor | has_match -x visible; }
no_saver_window() { ! xwininfo -root -children | has_match '"Form1"'; }

case_signals_server_stopped() {
  start_xvfb -screen 0 1024x768x24
  # A stopped server keeps a signal to end it pending: the cleanup continues it first.
  on_cleanup kill -CONT "$xvfb_pid"
  signals_while stop_server continue_server
}

# Another client grabs the server, for 3 s at the most.
hold_server() {
  # The last grabber's report would stand for this one's until its shell truncated the file.
  rm -f "$work/grab"
  "$X11_HOSTILE" grab-server 3000 >"$work/grab" &
  grabber=$!
  on_cleanup stop_process "$grabber"
  within grep -q "server grabbed" "$work/grab" || fail "could not grab the server"
}
grab_server() {
  hold_server
  start_saver "$TAVIK"  # it waits on the server from its first request
}
let_server_go() { stop_process "$grabber"; }

case_signals_server_grabbed() {
  start_xvfb -screen 0 1024x768x24
  signals_while grab_server let_server_go
  # And grabbed while the saver runs.
  start_saver "$TAVIK"
  wait_shown
  hold_server
  sleep 0.3
  local t
  t=$(now_ms)
  kill -TERM "$saver_pid"
  expect_end "$t" 143
  let_server_go
}

case_signals_mute_server() {
  # A display number nobody uses, with a server that takes the connection and never answers.
  local number
  number=$(free_x_number)
  "$X11_HOSTILE" mute-server "$number" >"$work/mute" &
  on_cleanup stop_process "$!"
  on_cleanup rm -f "/tmp/.X11-unix/X$number"
  within grep -q listening "$work/mute" || fail "no mute server"
  export DISPLAY=":$number"
  signals_while start_tavik true
}

case_signals_endless_authority() {
  # An authority file that never ends keeps Xlib reading it before any connection.
  start_xvfb -screen 0 1024x768x24
  XAUTHORITY=/dev/zero signals_while start_tavik true
}

case_second_saver() {
  start_xvfb -screen 0 800x600x24 -screen 1 640x480x24
  start_saver "$TAVIK"
  wait_shown
  local first=$saver_pid display
  for display in "$DISPLAY" "$DISPLAY.0" "$DISPLAY.1"; do
    local t status
    t=$(now_ms)
    DISPLAY=$display timeout -s KILL "$patience_s" "$TAVIK" 2>"$work/second"
    status=$?
    [ "$status" -eq 0 ] || fail "a second saver on $display: status $status"
    echo "  a second saver on $display ended in $(( $(now_ms) - t )) ms"
    [ "$(cat "$work/second")" = "tavik: a saver already runs on the X display \"$display\"" ] ||
      fail "a second saver on $display said: $(cat "$work/second")"
  done
  saver_pid=$first
  saver_running || fail "the first saver ended"
  end_with_key
  # Once it is gone, a saver runs again.
  start_saver "$TAVIK"
  wait_shown
  end_with_key
}

case_raise_fight() {
  # Another client that puts its own window back on top whenever it is covered: the saver puts
  # itself back no more than a few times a second, so neither spins.
  start_xvfb -screen 0 1024x768x24
  start_saver "$TAVIK"
  wait_shown
  local before after
  before=$(cpu_ticks "$xvfb_pid")
  "$X11_HOSTILE" raise-fight 3 >"$work/fight" || fail "no fight"
  after=$(cpu_ticks "$xvfb_pid")
  local raised
  raised=$(awk '{print $2}' "$work/fight")
  echo "  the other client raised its window $raised times in 3 s;" \
       "the X server used $(( (after - before) * 100 / $(getconf CLK_TCK) / 3 ))% of a core"
  (( raised <= 30 )) || fail "raised $raised times in 3 s: the saver fights back"
  (( raised >= 2 )) || fail "raised $raised times in 3 s: the saver did not come back on top"
  saver_running || fail "the saver ended"
  end_with_key
}

case_keyboard_let_go() {
  # Another client holds the grabs, with the focus on a window of its own, as the saver starts,
  # and lets go a moment later (a key binding's grab while its key is down): the saver shows
  # then, with the keyboard, and what is typed next ends it and reaches no other window.
  start_xvfb -screen 0 1024x768x24
  "$X11_HOSTILE" release-after 1000 >"$work/other" &
  local other=$!
  on_cleanup stop_process "$other"
  within grep -q "keyboard held, pointer held" "$work/other" || fail "could not take the grabs first"
  start_saver "$TAVIK"
  wait_shown
  within grep -q "^released" "$work/other" || fail "the other client did not let go"
  sleep 0.3
  saver_running || fail "the saver ended as the other client let go"
  end_with_key
  wait "$other"
  grep -qx "keys 0" "$work/other" || fail "the other window got keys: $(tail -n 1 "$work/other")"
}

case_input_held_for_good() {
  # Another client's grab holds the keyboard, the pointer or both as the saver starts, and keeps
  # it (a locker, an open menu): the saver, which that input could not end, never covers it,
  # and ends 2 s later saying why.
  start_xvfb -screen 0 1024x768x24
  local holder held t
  while IFS=: read -r holder held; do
    # shellcheck disable=SC2086  # the holder is a command line
    $holder >"$work/other" &
    local other=$!
    on_cleanup stop_process "$other"
    within grep -q -e "^taken" -e "held, pointer held" "$work/other" || fail "$held: $(cat "$work/other")"
    t=$(now_ms)
    start_saver "$TAVIK"
    while saver_running; do
      ! xwininfo -name Form1 2>/dev/null | has_match IsViewable || fail "$held: the saver shows over it"
      sleep 0.05
    done
    expect_end "$t" 1
    (( ended_after_ms >= 2000 )) || fail "$held: ended after $ended_after_ms ms, before 2 s"
    expect_stderr "tavik: another client holds $held (a locker, or a menu); not showing"
    stop_process "$other"
  done <<EOF
$X11_HOSTILE take grab-keyboard:the keyboard
$X11_HOSTILE take grab-pointer:the pointer
$X11_PROBE hold-grab 12000:the keyboard and the pointer
EOF
}

case_input_taken() {
  # Another client takes the keyboard or the pointer while the saver shows: the saver gives way
  # at once, as it ends on input (status 0, nothing said), and what the other took stays its.
  # Unmapped with the focus taken while it is away, the saver finds it gone once it is back.
  start_xvfb -screen 0 1024x768x24
  local how t
  for how in focus grab-keyboard grab-pointer unmap-focus; do
    start_saver "$TAVIK"
    wait_shown
    t=$(now_ms)
    "$X11_HOSTILE" take "$how" >"$work/other" &
    local other=$!
    on_cleanup stop_process "$other"
    expect_end "$t" 0
    within grep -q "^taken" "$work/other" || fail "$how: $(cat "$work/other")"
    [ ! -s "$work/saver.log" ] || fail "$how: the saver said: $(cat "$work/saver.log")"
    no_saver_window || fail "$how: the window is still there"
    [ "$how" != focus ] || [ "$("$X11_PROBE" focus)" = unnamed ] ||
      fail "$how: the focus went to $("$X11_PROBE" focus), not the other client's window"
    stop_process "$other"
  done
}

case_follows_resize() {
  # A screen grown with RandR while the saver runs: its window grows with it.
  start_xvfb -screen 0 1280x1024x24
  start_server Xephyr -screen 800x600 -resizeable
  start_saver "$TAVIK"
  wait_shown
  expect_covering 800x600
  local size
  for size in 1024x768 640x480 1024x768; do
    xrandr -s "$size" || fail "xrandr -s $size"
    within expect_covering_quietly "$size" || expect_covering "$size"
    # The window has grown: the saver draws its new part at the next tick.
    within only_saver_colours || fail "at $size the screen shows other colours: $seen"
  done
  end_with_key
}
expect_covering_quietly() { (expect_covering "$@") 2>/dev/null; }
only_saver_colours() {
  seen=$("$X11_HOSTILE" colours)
  grep -q " other 0$" <<<"$seen"
}

case_unmapped() {
  start_xvfb -screen 0 1024x768x24
  start_saver "$TAVIK"
  wait_shown
  local round
  for round in 1 2; do
    "$X11_HOSTILE" unmap >/dev/null || fail "cannot unmap the window"
    within expect_covering_quietly 1024x768 || expect_covering 1024x768
    within keyboard_taken || fail "round $round: the saver has not taken the keyboard again"
    sleep 0.3
  done
  end_with_key
}

case_moved() {
  start_xvfb -screen 0 1024x768x24
  start_saver "$TAVIK"
  wait_shown
  "$X11_HOSTILE" move >/dev/null || fail "cannot move the window"
  within expect_covering_quietly 1024x768 || expect_covering 1024x768
  end_with_key
}

case_harassed() {
  # Unmapped and moved, 200 times a second for 2 s: the saver comes back each time, with the
  # focus, without a run-time error (the focus it asks for may belong to a window unmapped a
  # moment ago).
  start_xvfb -screen 0 1024x768x24
  start_saver "$TAVIK"
  wait_shown
  "$X11_HOSTILE" harass 2 >/dev/null || fail "cannot harass the saver"
  saver_running || fail "the saver ended"
  within expect_covering_quietly 1024x768 || expect_covering 1024x768
  within keyboard_taken || fail "the saver has not taken the keyboard again"
  end_with_key
  [ ! -s "$work/saver.log" ] || fail "the saver said something"
}

case_destroyed() {
  start_xvfb -screen 0 1024x768x24
  start_saver "$TAVIK"
  wait_shown
  local t
  t=$(now_ms)
  "$X11_HOSTILE" destroy >/dev/null || fail "cannot destroy the window"
  expect_end "$t" 1
  expect_stderr "tavik: another client destroyed the saver's window"
  within pointer_visible || fail "the pointer is not shown again"
}

case_closed_descriptors() {
  start_xvfb -screen 0 1024x768x24
  # Ending on a key, and with a message (which must not go into the X connection).
  local fd t
  "$TAVIK" <&- >&- 2>&- &
  saver_pid=$!
  wait_shown
  for fd in 0 1 2; do
    [ "$(readlink "/proc/$saver_pid/fd/$fd")" = /dev/null ] ||
      fail "descriptor $fd is $(readlink "/proc/$saver_pid/fd/$fd"), not /dev/null"
  done
  end_with_key
  "$TAVIK" <&- >&- 2>&- &
  saver_pid=$!
  wait_shown
  t=$(now_ms)
  "$X11_HOSTILE" destroy >/dev/null || fail "cannot destroy the window"
  expect_end "$t" 1
}

# Each visual class that Xvfb offers as the default at the depths given: the saver shows navy,
# cyan and white (as near as the visual's channels come) and nothing else.
visuals() {
  local depth class seen
  for depth in "$@"; do
    for class in 0 1 2 3 4 5; do
      # Above depth 8 Xvfb offers only TrueColor and DirectColor; it makes TrueColor the
      # default for the other classes.
      (( depth > 8 && class < 4 )) && continue
      start_xvfb -screen 0 640x480x"$depth" -cc "$class"
      start_saver "$TAVIK"
      wait_shown
      seen=$("$X11_HOSTILE" colours) || fail "depth $depth class $class: cannot read the window"
      echo "  default visual class $class at depth $depth: $seen"
      [[ $seen =~ navy\ [1-9][0-9]*\ cyan\ [1-9][0-9]*\ white\ [1-9][0-9]*\ other\ 0$ ]] ||
        fail "depth $depth, default class $class: $seen"
      end_with_key || exit 1
      stop_virtual_display
    done
  done
}

case_two_screens() {
  start_xvfb -screen 0 800x600x24 -screen 1 640x480x16
  local display=$DISPLAY case saver_screen pointer_screen input seen
  # Each case: the saver's default screen, the pointer's screen at the start, the input. The
  # pointer on the other screen and moved there; moved from the default screen to the other; a
  # key and a click with the pointer on the other screen; and the saver started on screen 1.
  for case in "0 1 mousemove --screen 1 101 100" "0 0 mousemove --screen 1 100 100" \
              "0 1 key b" "0 1 click 1" "1 0 mousemove --screen 0 101 100"; do
    read -r saver_screen pointer_screen input <<<"$case"
    xdotool mousemove --screen "$pointer_screen" 100 100
    DISPLAY=$display.$saver_screen start_saver "$TAVIK"
    # wait_shown sees the first window on either screen; the other may come a moment later.
    wait_shown
    within expect_covering_quietly 800x600 "$display.0" || expect_covering 800x600 "$display.0"
    within expect_covering_quietly 640x480 "$display.1" || expect_covering 640x480 "$display.1"
    seen=$(DISPLAY=$display.1 "$X11_HOSTILE" colours)
    [[ $seen =~ navy\ [1-9][0-9]*\ .*other\ 0$ ]] || fail "screen 1 shows: $seen"
    "$X11_PROBE" cursor | has_match -x hidden || fail "the pointer is shown on screen $pointer_screen"
    # shellcheck disable=SC2086  # the input is a command line for xdotool
    expect_input_ends $input
    within pointer_visible || fail "the pointer is not shown again after: $case"
  done
}

case_key_release() {
  # A key held down before the saver starts and let go while it runs: a release alone, which
  # has no handler.
  start_xvfb -screen 0 1024x768x24
  xdotool keydown a
  start_saver "$TAVIK"
  wait_shown
  xdotool keyup a
  sleep 0.5
  saver_running || fail "the saver ended on: a key release alone"
  end_with_key
}

case_pseudo_colour_canvas() {
  # A default visual that is not true colour, drawn on with its own colormap (the way the saver
  # draws where a screen has no TrueColor visual): the colours are allocated, and the canvas
  # shows what the in-memory one does.
  : "${WINDOW_CANVAS_TEST:?}"
  start_xvfb -screen 0 640x480x8 -cc 3
  "$WINDOW_CANVAS_TEST" --gtest_brief=1 || fail "the canvas on an 8-bit PseudoColor visual"
}

# start_relay TRIGGER...: a relay in front of the server that goes quiet on TRIGGER (the
# options of tests/wayland/mute_proxy.py), on a display number of its own, which the saver then
# reaches through DISPLAY; server_display keeps the server's own.
start_relay() {
  local number
  number=$(free_x_number)
  server_display=$DISPLAY
  rm -f "$work/relay.out"
  python3 "$(dirname "$0")/../wayland/mute_proxy.py" "/tmp/.X11-unix/X$number" \
    "/tmp/.X11-unix/X${DISPLAY#:}" "$@" >"$work/relay.out" 2>"$work/relay.log" &
  relay_pid=$!
  on_cleanup stop_process "$relay_pid"
  on_cleanup rm -f "/tmp/.X11-unix/X$number"
  within grep -q ready "$work/relay.out" || fail "no relay: $(cat "$work/relay.log")"
  export DISPLAY=":$number"
}
stop_relay() {
  stop_process "$relay_pid"
  export DISPLAY=$server_display
}

# expect_given_up HOW: the saver ended with status 1 and said that the display reached through
# the relay does not answer; the server, which saw the connection close with the relay's, shows
# the pointer again and holds no window or grab of the saver's.
expect_given_up() {
  local display=$DISPLAY
  expect_end "$(now_ms)" 1
  expect_stderr "tavik: the X display \"$display\" does not answer; giving up"
  echo "  $1: ended in $ended_after_ms ms"
  stop_relay
  within no_saver_window || fail "$1: the window is still there"
  within eval '! keyboard_taken' || fail "$1: the keys still go to the saver's window"
}

# A server that stops answering, once the saver covers the screen and at every step of its start
# (cut after so many bytes of the server's messages: its first answer, the screens, the monitors,
# the colours, the window mapped and grabbed), is given up: never a saver left waiting for good,
# covering the screen or not.
case_goes_quiet() {
  start_xvfb -screen 0 1024x768x24
  start_relay --after-seconds 3
  start_tavik
  DISPLAY=$server_display wait_for_window Form1
  expect_given_up "quiet after 3 s"
  local bytes
  for bytes in 8 2000 10000 12000 14000; do
    start_relay --after-bytes "$bytes"
    start_tavik
    expect_given_up "quiet after $bytes bytes"
  done
}

# A saver stopped for longer than it waits for an answer does not take its own stop for the
# server's silence: the answers that came meanwhile are there to read once it goes on.
case_stopped_saver() {
  start_xvfb -screen 0 1024x768x24
  # In a session of its own: a stopped process whose process group is left orphaned meanwhile
  # is hung up by the kernel, which is no part of what is tried here.
  start_saver setsid "$TAVIK"
  wait_shown
  kill -STOP "$saver_pid"
  on_cleanup kill -CONT "$saver_pid"
  sleep 9
  kill -CONT "$saver_pid"
  sleep 2
  saver_running || fail "the saver ended once it went on: $(cat "$work/saver.log")"
  expect_covering 1024x768
  end_with_key
}

case=${1:?a case}
case $case in
  visuals_8) visuals 8 ;;
  visuals_deep) visuals 15 16 24 30 ;;
  *)
    declare -F "case_$case" >/dev/null || fail "no case $case"
    "case_$case"
    ;;
esac
echo "ok: $case"
