#!/usr/bin/env bash
# End-to-end tests of how tavik on Wayland meets a compositor at its edges: one that goes quiet
# at any moment, storms of mode and scale changes, outputs that really go. In a real headless
# sway of its own (and a sway nested in it), run as the unprivileged test user.
# Usage: edges.sh CASE. The environment names TAVIK.
set -uo pipefail
: "${TAVIK:?}"
here=$(dirname "$0")
# shellcheck source=tests/e2e-lib.sh
source "$here/../e2e-lib.sh"
# shellcheck source=tests/wayland/compositors.sh
source "$here/compositors.sh"
on_cleanup compositors_cleanup
trap e2e_cleanup EXIT

tavik=$(user_copy "$TAVIK")
proxy=$(user_copy "$here/mute_proxy.py")

start_wayland_saver() {
  as_user_bg saver "$tavik" || fail "the saver did not start"
  saver_pid=$bg_job
  saver_real=$bg_pid
}

# covered OUTPUT: the output shows the saver's navy over most of it.
covered() {
  saver_running || fail "the saver ended before it covered $1"
  shot "$1" "$work/$1.png" 2>/dev/null &&
    colour_counts "$work/$1.png" | awk '$2 == "#000080" { navy = $1 } { all += $1 } END { exit !(navy * 2 > all) }'
}

# start_proxy TRIGGER...: a relay in front of sway that goes quiet on TRIGGER (mute_proxy.py's
# options), which the saver then reaches through WAYLAND_DISPLAY.
start_proxy() {
  local listen=$work/quiet-$RANDOM
  as_user_bg proxy python3 "$proxy" "$listen" "$runtime_dir/$WAYLAND_DISPLAY" "$@" ||
    fail "the relay did not start"
  wait_until "$patience_s" grep -q ready "$work/proxy.out" || fail "no relay: $(cat "$work/proxy.log")"
  export WAYLAND_DISPLAY=$listen
}

stop_proxy() {
  kill -TERM "$bg_pid" 2>/dev/null
  wait_until "$patience_s" eval "! process_running $bg_pid"
}

# A compositor that stops answering, once the saver covers the output and at every step of its
# start (cut after so many bytes of the compositor's messages), is given up: status 1 and a
# message naming the display, never a saver left waiting for good.
case_goes_quiet() {
  start_sway 800x600 || fail "no headless sway"
  local socket=$WAYLAND_DISPLAY since
  start_proxy --after-seconds 3
  start_wayland_saver
  wait_until "$patience_s" covered HEADLESS-1 || fail "the saver does not cover the output"
  since=$(now_ms)
  expect_end "$since" 1
  grep -q "^tavik: the Wayland display \"$WAYLAND_DISPLAY\" does not answer; giving up$" "$work/saver.log" ||
    fail "quiet after 3 s: $(cat "$work/saver.log")"
  echo "  quiet after 3 s: $(cat "$work/saver.log")"
  stop_proxy
  # From the first answer (its first bytes) to the globals, the outputs and the first frames.
  local bytes
  for bytes in 12 100 600 2000 20000; do
    export WAYLAND_DISPLAY=$socket
    start_proxy --after-bytes "$bytes"
    start_wayland_saver
    expect_end "$(now_ms)" 1
    grep -q "^tavik: the Wayland display \"$WAYLAND_DISPLAY\" does not answer; giving up$" "$work/saver.log" ||
      fail "quiet after $bytes bytes: $(cat "$work/saver.log")"
    echo "  quiet after $bytes bytes: ended in $ended_after_ms ms"
    stop_proxy
  done
}

# A saver stopped for longer than it waits for an answer does not take its own stop for the
# compositor's silence: the answers that came meanwhile are there to read once it goes on.
case_stopped_saver() {
  start_sway 800x600 || fail "no headless sway"
  start_keyboard_device || fail "no keyboard for the seat"
  start_wayland_saver
  wait_until "$patience_s" covered HEADLESS-1 || fail "the saver does not cover the output"
  stop_user_process "$saver_real"
  sleep 7
  continue_process "$saver_real"
  sleep 2
  saver_running || fail "the saver ended once it went on: $(cat "$work/saver.log")"
  wait_until "$patience_s" covered HEADLESS-1 || fail "the saver no longer covers the output"
  local since
  since=$(now_ms)
  wl_user wtype -k a
  expect_end "$since" 0
}

# sizes_made_since LINE: the sizes of the buffers that the saver made after that line of its
# WAYLAND_DEBUG log, one a line, each once.
sizes_made_since() {
  tail -n "+$1" "$work/saver.log" |
    sed -n 's/.*create_buffer(new id wl_buffer@[0-9]*, [0-9]*, \([0-9]*\), \([0-9]*\),.*/\1x\2/p' | sort -u
}

# A storm of mode and scale changes on two outputs, told by sway in one go, builds only the last
# size of each output, and the saver covers both at those sizes; a key in the next storm is
# served. A saver that built every size made a buffer of each (and froze for seconds).
case_storm() {
  start_sway 800x600 || fail "no headless sway"
  start_keyboard_device || fail "no keyboard for the seat"
  local second
  second=$(add_output 800x600 800) || fail "no second output"
  KEEP_MORE=WAYLAND_DEBUG WAYLAND_DEBUG=1 start_wayland_saver
  wait_until "$patience_s" covered HEADLESS-1 || fail "the saver does not cover HEADLESS-1"
  wait_until "$patience_s" covered "$second" || fail "the saver does not cover $second"
  local start commands="" i
  start=$(( $(wc -l <"$work/saver.log") + 1 ))
  for i in $(seq 50); do
    commands+="output HEADLESS-1 mode $(( 640 + 16 * i ))x480 scale $(( i % 2 + 1 )); "
    commands+="output $second mode 1280x720 scale $(( i % 3 == 0 ? 2 : 1 )).5; "
  done
  commands+="output HEADLESS-1 mode 1024x768 scale 1; output $second mode 1280x720 scale 1"
  wl_user swaymsg -- "$commands" >/dev/null || fail "sway refused the storm"
  wait_until "$patience_s" sized HEADLESS-1 1024x768 || fail "HEADLESS-1 is not covered at 1024x768"
  wait_until "$patience_s" sized "$second" 1280x720 || fail "$second is not covered at 1280x720"
  # Buffers of the first size may still come, for a saver that had not needed its second yet;
  # and each screen at scale 1, whose bubbles the compositor composes, has the bubbles' images.
  local made images
  images=$(for bmp in "$here"/../../assets/bubble{100,70}.bmp; do identify -format '%wx%h\n' "$bmp"; done)
  made=$(sizes_made_since "$start" | grep -vxF -e 800x600 -f <(echo "$images") | tr '\n' ' ')
  echo "  101 changes on each of two outputs made buffers of: $made"
  [ "$made" = "1024x768 1280x720 " ] || fail "the storm built sizes other than the last: $made"
  wl_user swaymsg -- "$commands" >/dev/null || fail "sway refused the second storm"
  local since
  since=$(now_ms)
  wl_user wtype -k a
  expect_end "$since" 0
}
sized() {
  covered "$1" && [ "$(identify -format %wx%h "$work/$1.png")" = "$2" ]
}

# start_nested_sway: a sway on the wayland backend with two outputs, each a window of the headless
# sway started before it, which it then stands for: WAYLAND_DISPLAY and SWAYSOCK name the nested
# one from here on, and outer_msg reaches the outer one. Closing an output's window removes that
# output for real, as a headless sway 1.7 cannot (it answers a disable but keeps the output).
start_nested_sway() {
  outer_display=$WAYLAND_DISPLAY outer_ipc=$SWAYSOCK
  printf 'xwayland disable\n' >"$work/nested.config"
  chmod a+r "$work/nested.config"
  KEEP_MORE=WLR_WL_OUTPUTS WLR_BACKENDS=wayland WLR_RENDERER=pixman WLR_WL_OUTPUTS=2 \
    as_user_bg nested sway -c "$work/nested.config" || fail "no nested sway"
  nested_pid=$bg_pid
  wait_until "$patience_s" nested_ready || fail "the nested sway did not start: $(tail -n 5 "$work/nested.log")"
  export WAYLAND_DISPLAY=$nested_socket SWAYSOCK=$nested_ipc
}
nested_ready() {
  process_running "$nested_pid" || fail "the nested sway ended: $(tail -n 5 "$work/nested.log")"
  local socket
  nested_socket=""
  for socket in "$runtime_dir"/wayland-[0-9]*; do
    socket=${socket##*/}
    [[ $socket == *lock || $socket == "$outer_display" ]] && continue
    [ -e "$runtime_dir/$socket" ] && nested_socket=$socket && break
  done
  nested_ipc=$(ls "$runtime_dir"/sway-ipc.*."$nested_pid".sock 2>/dev/null | head -n 1)
  [ -n "$nested_socket" ] && [ -n "$nested_ipc" ] && (( $(nested_outputs | wc -l) == 2 ))
}
nested_outputs() {
  WAYLAND_DISPLAY=$nested_socket SWAYSOCK=$nested_ipc wl_user swaymsg -t get_outputs -r 2>/dev/null |
    sed -n 's/.*"name": "\(WL-[0-9]*\)".*/\1/p'
}
outer_msg() { WAYLAND_DISPLAY=$outer_display SWAYSOCK=$outer_ipc wl_user swaymsg -- "$@" >/dev/null; }
output_gone() { ! nested_outputs | has_match -x "$1"; }
moving() {
  shot "$1" "$work/$1.before.png" && sleep 0.3 && shot "$1" "$work/$1.after.png" &&
    pictures_differ "$work/$1.before.png" "$work/$1.after.png"
}

# Outputs removed for real while the saver runs, the one with the keyboard among them: the
# saver on each output that goes goes with it, the others run on, the keyboard moving between
# the saver's own surfaces ends nothing, a saver with no output left waits for one, and one
# that comes is covered.
case_outputs_go() {
  start_sway 1280x720 || fail "no headless sway"
  start_nested_sway
  start_keyboard_device || fail "no keyboard for the nested seat"
  start_wayland_saver
  local output
  for output in WL-1 WL-2; do
    wait_until "$patience_s" covered "$output" || fail "the saver does not cover $output"
  done
  for output in WL-2 WL-1; do
    outer_msg "[title=\"wlroots - $output\"] kill" || fail "cannot close $output's window"
    wait_until "$patience_s" output_gone "$output" || fail "$output is still there"
    sleep 0.5
    saver_running || fail "the saver ended as $output went: $(cat "$work/saver.log")"
    echo "  $output removed: the saver runs on"
  done
  wl_user swaymsg create_output >/dev/null || fail "no new output"
  output=$(nested_outputs | head -n 1)
  [ -n "$output" ] || fail "the new output is not listed"
  wait_until "$patience_s" covered "$output" || fail "the saver does not cover $output, which came last"
  wait_until "$patience_s" moving "$output" || fail "nothing moves on $output"
  local since
  since=$(now_ms)
  wl_user wtype -k a
  expect_end "$since" 0
}

case=${1:?usage: edges.sh CASE}
case $case in
  goes_quiet | stopped_saver | storm | outputs_go) "case_$case" ;;
  *) fail "no case $case" ;;
esac
echo "ok: $case"
