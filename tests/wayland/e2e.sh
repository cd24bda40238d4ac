#!/usr/bin/env bash
# End-to-end tests of tavik on Wayland, in a real headless sway (the overlay layer) or Weston
# (the fullscreen window) of its own, run as the unprivileged test user, driven by real input
# (swaymsg seat cursor commands, wtype) and judged on real pictures (grim, weston-screenshooter).
# Usage: e2e.sh CASE. The environment names the programs: TAVIK and WL_POINTER_DEVICE.
set -uo pipefail
: "${TAVIK:?}" "${WL_POINTER_DEVICE:?}"
# shellcheck source=tests/e2e-lib.sh
source "$(dirname "$0")/../e2e-lib.sh"
# shellcheck source=tests/wayland/compositors.sh
source "$(dirname "$0")/compositors.sh"
# The work folder is the test user's (compositors.sh), so that grim can write into it.
on_cleanup compositors_cleanup
trap e2e_cleanup EXIT

tavik=$(user_copy "$TAVIK")
WL_POINTER_DEVICE=$(user_copy "$WL_POINTER_DEVICE")
saver_real=""  # the saver itself, for signals; saver_pid is the job around it, for its status

# How many ring and highlight pixels the twenty bubbles show at the most, all in view and none
# hiding another: fifteen large and five small. A buffer painted without catching up on what
# changed since it was last shown leaves old bubbles behind, and so shows more.
bubble_pixels() {
  colour_counts "$1" | awk '$2 != "#000080" { n += $1 } END { print n + 0 }'
}
assets=$(dirname "$0")/../../assets
most_bubble_pixels=$(( 15 * $(bubble_pixels "$assets/bubble100.bmp") + 5 * $(bubble_pixels "$assets/bubble70.bmp") ))

no_trails() {
  local bubble
  shows_saver_colours "$1" || fail "$1: $why_not"
  bubble=$(bubble_pixels "$1")
  (( bubble <= most_bubble_pixels )) ||
    fail "$1 shows $bubble bubble pixels, more than twenty bubbles have ($most_bubble_pixels)"
}

# Waits until OUTPUT shows the saver (only its colours), or fails.
wait_covered() {
  wait_until "$patience_s" covered_now "$1" && return 0
  colour_counts "$work/$1.png" | head -n 8 >&2
  fail "$1 is not covered by the saver"
}
covered_now() {
  saver_running || fail "the saver ended before it covered $1"
  shot "$1" "$work/$1.png" 2>/dev/null && shows_saver "$work/$1.png"
}

# The bubbles on OUTPUT move: a picture some ticks after another, or one after it, differs.
expect_moving() {
  local output=$1 before="$work/$1.before.png" after="$work/$1.after.png"
  shot "$output" "$before" || fail "no picture of $output"
  wait_until "$patience_s" moved_after 0.3 "$output" "$before" "$after" || fail "nothing moved on $output"
  shows_saver_colours "$after" || fail "$output shows other colours: $(colour_counts "$after" | head -n 5)"
}
moved_after() {
  sleep "$1"
  shot "$2" "$4" && pictures_differ "$3" "$4"
}

expect_running() {
  sleep "${1:-0.3}"
  saver_running || fail "the saver ended: $2"
}

sway_with_devices() {
  start_sway "$1" || fail "no headless sway"
  start_pointer_device || fail "no pointer for the seat"
  start_keyboard_device || fail "no keyboard for the seat"
}

case_two_outputs() {
  start_sway 1280x720 || fail "no headless sway"
  local second
  second=$(add_output 1920x1080 1280) || fail "no second output"
  start_wayland_saver
  for output in HEADLESS-1 "$second"; do
    wait_covered "$output"
    expect_moving "$output"
  done
  sleep 1.5
  for output in HEADLESS-1 "$second"; do
    shot "$output" "$work/$output.later.png" || fail "no picture of $output"
    no_trails "$work/$output.later.png"
  done
  local size
  size=$(identify -format %wx%h "$work/$second.after.png")
  [ "$size" = 1920x1080 ] || fail "the second output's picture is $size"
  kill -TERM "$saver_real"
  expect_end "$(now_ms)" 143
}

# On an output of scale 2 the saver draws in device pixels: the same mode shows the same
# bubbles, as large in pixels as at scale 1, not twice as large.
case_scale_2() {
  start_sway 1280x720 || fail "no headless sway"
  local counts=()
  for scale in 1 2; do
    wl_user swaymsg output HEADLESS-1 scale "$scale" >/dev/null || fail "no scale $scale"
    start_wayland_saver
    wait_covered HEADLESS-1
    # Once the first ticks have spread the bubbles of the designed layout, that hide each other.
    sleep 1
    shot HEADLESS-1 "$work/scale$scale.png" || fail "no picture at scale $scale"
    shows_saver_colours "$work/scale$scale.png" || fail "at scale $scale: $why_not"
    counts+=("$(bubble_pixels "$work/scale$scale.png")")
    kill -TERM "$saver_real"
    expect_end "$(now_ms)" 143
  done
  # Scaled up, the bubbles would cover about four times as many pixels.
  (( counts[1] < counts[0] * 2 && counts[1] * 2 > counts[0] )) ||
    fail "bubble pixels at scale 1: ${counts[0]}, at scale 2: ${counts[1]}"
}

# Each input that ends the saver, each on a saver of its own; a saver that has seen where the
# pointer is first.
case_ends_on_input() {
  sway_with_devices 1280x720
  local inputs=(
    "key|wl_user wtype -k a"
    "lone Shift|wl_user wtype -P Shift_L -p Shift_L"
    "button|cursor press button1"
    "wheel|cursor press button4"
    "1-pixel move|cursor move 1 0"
    "1-pixel move up|cursor move 0 -1"
  )
  local entry name action since
  for entry in "${inputs[@]}"; do
    name=${entry%%|*}
    action=${entry#*|}
    cursor release button1 2>/dev/null
    start_wayland_saver
    wait_covered HEADLESS-1
    sleep 0.2
    since=$(now_ms)
    $action || fail "$name: could not give the input"
    expect_end "$since" 0
    [ -s "$work/saver.log" ] && fail "$name: the saver said something"
    echo "  ended by: $name"
  done
}

# What does not end it: a report of the pointer where it is, and keys let go of, and
# modifiers, that were pressed before the saver came.
case_stays_running() {
  sway_with_devices 1280x720
  # The keys are held long enough for a saver on a loaded machine to come while they are down.
  local keyboards
  keyboards=$(keyboard_count)
  as_user_bg held wtype -P a -M shift -s 5000 -m shift -p a || fail "no wtype"
  local held_job=$bg_job
  wait_until "$patience_s" keyboards_more_than "$keyboards" || fail "wtype brought no keyboard"
  sleep 0.3
  start_wayland_saver
  wait_covered HEADLESS-1
  cursor move 0 0 || fail "no cursor move"
  expect_running 0.3 "on a move to the same position"
  wait "$held_job"
  expect_running 0.3 "on releasing a key and Shift pressed before it"
  wtype_since=$(now_ms)
  wl_user wtype -k a
  expect_end "$wtype_since" 0
}

# The compositor draws the pointer (black and white) into grim -c's pictures: none over the
# saver, and back once the saver has ended.
case_pointer_hidden() {
  sway_with_devices 1280x720
  cursor move 600 300 || fail "no cursor move"
  wait_until "$patience_s" pointer_drawn || fail "the compositor draws no pointer to look for"
  start_wayland_saver
  wait_covered HEADLESS-1
  wl_user grim -c -o HEADLESS-1 "$work/shot.png" || fail "no picture"
  shows_saver_colours "$work/shot.png" ||
    fail "the pointer shows over the saver: $(colour_counts "$work/shot.png" | head -n 5)"
  local since
  since=$(now_ms)
  wl_user wtype -k a
  expect_end "$since" 0
  wait_until "$patience_s" pointer_drawn || fail "no pointer after the saver ended"
}
pointer_drawn() {
  wl_user grim -c -o HEADLESS-1 "$work/shot.png" && colour_counts "$work/shot.png" | has_match " #000000$"
}

case_outputs_come_and_go() {
  start_sway 1280x720 || fail "no headless sway"
  start_wayland_saver
  wait_covered HEADLESS-1
  local second
  second=$(add_output 1920x1080 1280) || fail "no second output"
  wait_covered "$second"
  expect_moving "$second"
  # A new mode is a new screen: the saver there starts again at the new size.
  wl_user swaymsg output HEADLESS-1 resolution 1600x900 >/dev/null || fail "no new mode"
  sleep 0.3
  wait_covered HEADLESS-1
  [ "$(identify -format %wx%h "$work/HEADLESS-1.png")" = 1600x900 ] || fail "HEADLESS-1 kept its size"
  expect_moving HEADLESS-1
  # At a new scale the bubbles keep their size in device pixels.
  wl_user swaymsg output HEADLESS-1 scale 2 >/dev/null || fail "no scale 2"
  sleep 1
  wait_covered HEADLESS-1
  no_trails "$work/HEADLESS-1.png"
  # A headless sway 1.7 answers a disable but keeps the output ("Failed to commit output"):
  # the saver only goes on. Outputs that really go are tested with a nested sway (edges.sh).
  wl_user swaymsg output "$second" disable >/dev/null || fail "cannot disable $second"
  expect_running 0.5 "when $second was disabled"
  expect_moving HEADLESS-1
  kill -TERM "$saver_real"
  expect_end "$(now_ms)" 143
}

# The compositor going away, as it ends (telling its clients first) and killed: a message and
# status 1.
case_compositor_gone() {
  start_sway 1280x720 || fail "no headless sway"
  start_wayland_saver
  wait_covered HEADLESS-1
  local since
  since=$(now_ms)
  wl_user swaymsg exit >/dev/null 2>&1
  expect_end "$since" 1
  grep -Eq "^tavik: (lost the connection to|the Wayland compositor closed the saver)" "$work/saver.log" ||
    fail "sway ended: no message: $(cat "$work/saver.log")"
  echo "  sway ended: $(cat "$work/saver.log")"

  start_sway 1280x720 || fail "no second headless sway"
  start_wayland_saver
  wait_covered HEADLESS-1
  since=$(now_ms)
  kill -KILL "$sway_pid"
  expect_end "$since" 1
  grep -q "^tavik: lost the connection to the Wayland compositor" "$work/saver.log" ||
    fail "sway killed: no message: $(cat "$work/saver.log")"
}

case_signals() {
  start_sway 1280x720 || fail "no headless sway"
  local entry number since
  for entry in TERM:15 INT:2 HUP:1; do
    number=${entry#*:}
    start_wayland_saver
    wait_covered HEADLESS-1
    since=$(now_ms)
    kill "-${entry%:*}" "$saver_real"
    expect_end "$since" $(( 128 + number ))
  done
  # A compositor that stops answering does not keep a signal from ending the saver.
  start_wayland_saver
  wait_covered HEADLESS-1
  stop_user_process "$sway_pid"
  since=$(now_ms)
  kill -TERM "$saver_real"
  expect_end "$since" 143
  # Nor one that stopped before the saver had even found its outputs, while it waits for the
  # compositor's first answer and not in its loop.
  start_wayland_saver
  sleep 0.3
  since=$(now_ms)
  kill -TERM "$saver_real"
  expect_end "$since" 143
  continue_process "$sway_pid"
}

case_no_display() {
  local status
  env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u DISPLAY "$TAVIK" 2>"$work/saver.log"
  status=$?
  [ "$status" -eq 1 ] || fail "with no display: status $status"
  grep -q "^tavik: no Wayland display to run on (WAYLAND_DISPLAY is not set)$" "$work/saver.log" &&
    grep -q "^tavik: no X display to run on (DISPLAY is not set)$" "$work/saver.log" ||
    fail "with no display: $(cat "$work/saver.log")"
  env -u DISPLAY WAYLAND_DISPLAY=tavik-nowhere-$$ "$TAVIK" 2>"$work/saver.log"
  status=$?
  [ "$status" -eq 1 ] || fail "with an unreachable Wayland display: status $status"
  grep -q "^tavik: cannot reach the Wayland display \"tavik-nowhere-$$\"$" "$work/saver.log" ||
    fail "with an unreachable Wayland display: $(cat "$work/saver.log")"
  # XScreenSaver's guest draws in an X window whatever else the session has.
  env -u DISPLAY WAYLAND_DISPLAY=tavik-nowhere-$$ "$TAVIK" -root 2>"$work/saver.log"
  status=$?
  [ "$status" -eq 1 ] || fail "as a guest with no X display: status $status"
  [ "$(cat "$work/saver.log")" = "tavik: no X display to run on (DISPLAY is not set)" ] ||
    fail "as a guest with no X display: $(cat "$work/saver.log")"
}

# Whether Weston's screenshot, whose name it sets covered to, shows the saver.
weston_covered() {
  saver_running || fail "the saver ended on weston"
  rm -f "$work"/wayland-screenshot*.png
  (cd "$work" && wl_user timeout "$patience_s" weston-screenshooter >/dev/null 2>&1)
  covered=$(ls "$work"/wayland-screenshot*.png 2>/dev/null | head -n 1)
  [ -n "$covered" ] && shows_saver "$covered"
}

# Weston has no layer shell: the saver is a fullscreen window there.
case_weston_fullscreen() {
  local socket=tavik-weston-$$
  as_user_bg weston weston --backend=headless-backend.so --width=1024 --height=640 \
    --use-pixman --socket="$socket" --idle-time=0 --debug || fail "no weston"
  local weston_pid=$bg_pid
  wait_until "$patience_s" test -S "$runtime_dir/$socket" || fail "weston did not start: $(tail -n 5 "$work/weston.log")"
  wait_until "$patience_s" answers "$socket" || fail "weston does not answer: $(tail -n 5 "$work/weston.log")"
  export WAYLAND_DISPLAY=$socket
  start_wayland_saver
  wait_until "$patience_s" weston_covered ||
    fail "weston's output is not covered: $(colour_counts "$covered" 2>/dev/null | head -n 5)"
  [ "$(identify -format %wx%h "$covered")" = 1024x640 ] || fail "the screenshot is not the output"
  # Weston's own account of its scene: the saver's window, titled Form1, over all the output.
  wl_user timeout "$patience_s" weston-debug scene-graph >"$work/scene" 2>&1
  grep -A 1 "top-level window 'Form1' of tavik" "$work/scene" | has_match "position: (0, 0) -> (1024, 640)" ||
    fail "weston's scene has no window Form1 over the output: $(head -c 2000 "$work/scene")"
  local since
  since=$(now_ms)
  kill -TERM "$saver_real"
  expect_end "$since" 143
  process_running "$weston_pid" || fail "weston did not survive the saver"
}

case=${1:?usage: e2e.sh CASE}
case $case in
  two_outputs | scale_2 | ends_on_input | stays_running | pointer_hidden | outputs_come_and_go | \
    compositor_gone | signals | no_display | weston_fullscreen) "case_$case" ;;
  *) fail "no case $case" ;;
esac
echo "ok: $case"
