#!/usr/bin/env bash
# End-to-end tests of tavik --idle on Wayland, in the compositors and with the helpers of
# tests/wayland/desktops.sh: headless sway (KDE's idle protocol), KWin (ext-idle-notify) and
# mutter with its session bus (GNOME's idle monitor), the nested ones in an Xvfb of their own,
# all run as the unprivileged test user. The showing is the watch's child process.
# Usage: desktops.sh CASE. The environment names TAVIK, X11_PROBE, WL_INHIBITOR and
# SESSION_INHIBITOR.
set -uo pipefail
: "${WL_INHIBITOR:?}" "${SESSION_INHIBITOR:?}"
# shellcheck source=tests/wayland/desktops.sh
source "$(dirname "$0")/../wayland/desktops.sh"
fail_context=${1:-}
wl_inhibitor=$(user_copy "$WL_INHIBITOR")
session_inhibitor=$(user_copy "$SESSION_INHIBITOR")
watch_real=""  # the watch itself; saver_pid is the job around it, for its status
idle_s=2
# What each compositor's round uses: the command that gives input, the check that the saver
# covers the output, and the program that holds idleness off there.
input=""
covered=""
inhibitor=""

showing_pid() { pgrep -P "$watch_real" 2>/dev/null; }
showing() { [ -n "$(showing_pid)" ]; }
not_showing() { [ -z "$(showing_pid)" ]; }

# The watch holds the compositor's claim: a socket of the test user's in the abstract namespace,
# listening under the watch's name for that compositor.
watching() {
  grep -q " @tavik-claim-$(id -u "$tavik_test_user")-idle-compositor-" /proc/net/unix
}

# A second watch says one runs, and ends with status 0.
expect_second_refused() {
  wl_user "$tavik" --idle 1 >"$work/second.out" 2>&1
  local status=$?
  [ "$status" -eq 0 ] || fail "the second watch ended with $status: $(cat "$work/second.out")"
  grep -q "^tavik: an idle watch already runs on the Wayland display \"$WAYLAND_DISPLAY\"$" "$work/second.out" ||
    fail "the second watch said: $(cat "$work/second.out")"
}

start_watch() {
  as_user_bg watch "$tavik" --idle "$idle_s" || fail "the watch did not start"
  saver_pid=$bg_job
  watch_real=$bg_pid
  # What it and its showings say is what fail shows.
  ln -sf "$work/watch.log" "$work/saver.log"
  wait_until "$patience_s" watching || fail "the watch does not hold the compositor"
}

# wait_showing SINCE: a showing starts, not before the idle time after SINCE (the last input,
# from now_ms), and covers the output; says how long after SINCE it covered it.
wait_showing() {
  wait_until "$patience_s" showing || fail "no showing after the idle time"
  local started=$(( $(now_ms) - $1 ))
  (( started >= idle_s * 1000 - 100 )) || fail "a showing started $started ms after the input, before the idle time"
  "$covered"
  echo "  a showing started $started ms after the last input and covered the output $(( $(now_ms) - $1 )) ms after it"
}

# Ends the showing with a key, whose time it keeps in last_input.
last_input=0
end_showing() {
  "$input"
  last_input=$(now_ms)
  wait_until "$patience_s" not_showing || fail "the input did not end the showing"
  saver_running || fail "the watch ended with its showing"
}

# expect_source REQUEST NOT: a watch's protocol log shows which source it took: it asks for
# REQUEST once it watches (none, if empty) and never for NOT.
expect_source() {
  KEEP_MORE="WAYLAND_DEBUG ${KEEP_MORE:-}" WAYLAND_DEBUG=client as_user_bg probe "$tavik" --idle "$idle_s" ||
    fail "the watch did not start"
  local job=$bg_job
  wait_until "$patience_s" watching || fail "the watch does not hold the compositor"
  # The claim is taken before the source is asked for: the request is waited for, so that the
  # ending does not come first on a busy machine.
  if [ -n "$1" ]; then
    wait_until "$patience_s" grep -Eq "$1" "$work/probe.log" || fail "the watch did not ask for $1"
  fi
  kill -TERM "$bg_pid"
  wait "$job"
  local status=$?
  [ "$status" -eq 143 ] || fail "the watch ended by itself ($status): $(grep -v '^\[' "$work/probe.log" | tail -n 3)"
  grep -Eq "${1:-.}" "$work/probe.log" || fail "the watch did not ask for $1"
  grep -Eq "$2" "$work/probe.log" && fail "the watch asked for $2"
  return 0
}

sway_input() { wl_user wtype -k a; }
sway_covered() { wait_until "$patience_s" saver_shown || fail "the saver does not cover the output"; }
nested_input() { xdotool key a; }

# The idle watch's round: no showing while input comes; one after the idle time; the first key
# ends it and it comes again; an inhibitor holds it off; SIGTERM ends the watch with its
# showing.
watch_round() {
  start_watch
  local i last
  for i in $(seq 8); do
    sleep 0.5
    showing && fail "a showing started while input came"
    "$input"
    last=$(now_ms)
  done
  expect_second_refused
  wait_showing "$last"
  end_showing
  echo "  a key ended the showing"
  wait_showing "$last_input"
  echo "  it came again"
  end_showing
  if [ -n "$inhibitor" ]; then
    as_user_bg inhibitor "$inhibitor" || fail "the inhibitor did not start"
    wait_until "$patience_s" grep -q inhibiting "$work/inhibitor.out" ||
      fail "no inhibitor: $(cat "$work/inhibitor.log")"
    # Input once it holds, so that the idle time it must hold off starts now.
    "$input"
    local deadline=$(( $(now_ms) + 4 * idle_s * 1000 ))
    while (( $(now_ms) < deadline )); do
      showing && fail "a showing started while an inhibitor held idleness off"
      sleep 0.1
    done
    echo "  no showing while an inhibitor held idleness off"
    kill -TERM "$bg_pid"
    last=$(now_ms)
    wait_showing "$last"
  else
    wait_showing "$last_input"
  fi
  local shown
  shown=$(showing_pid)
  kill -TERM "$watch_real"
  expect_end "$(now_ms)" 143
  [ -e "/proc/$shown" ] && fail "the showing outlived the watch"
  echo "  SIGTERM ended the watch and its showing"
}

case_sway_kde_idle() {
  start_sway 1024x768 || fail "no headless sway"
  start_keyboard_device || fail "no keyboard for the seat"
  expect_source 'org_kde_kwin_idle@[0-9]+\.get_idle_timeout\(new id org_kde_kwin_idle_timeout@[0-9]+, wl_seat@[0-9]+, 2000\)' ext_idle
  input=sway_input covered=sway_covered inhibitor=$wl_inhibitor watch_round
}

case_kwin_ext_idle() {
  start_desktop_kwin
  expect_source 'ext_idle_notifier_v1@[0-9]+\.get_idle_notification\(new id ext_idle_notification_v1@[0-9]+, 2000, wl_seat@[0-9]+\)' 'get_idle_timeout'
  input=nested_input covered=wait_covered inhibitor=$wl_inhibitor watch_round
}

# mutter offers no idle protocol to clients: the watch asks GNOME's monitor on the session
# bus that mutter runs in.
case_mutter_monitor() {
  start_mutter
  DBUS_SESSION_BUS_ADDRESS=$(tr '\0' '\n' <"/proc/$(cat "$work/mutter.real")/environ" |
    sed -n 's/^DBUS_SESSION_BUS_ADDRESS=//p')
  [ -n "$DBUS_SESSION_BUS_ADDRESS" ] || fail "no session bus of mutter's"
  export DBUS_SESSION_BUS_ADDRESS
  export KEEP_MORE=DBUS_SESSION_BUS_ADDRESS
  expect_source "" 'get_idle_(timeout|notification)'
  # mutter has no idle inhibitor for Wayland clients: GNOME's inhibitors are the session
  # manager's, which its monitor follows.
  input=nested_input covered=wait_covered inhibitor=$session_inhibitor watch_round
}

# The compositor going away ends the watch with status 1 and a message, while it waits and
# while it shows.
case_sway_gone() {
  local moment
  for moment in waiting shown; do
    fail_context="sway gone while $moment"
    start_sway 1024x768 || fail "no headless sway"
    start_watch
    [ "$moment" = shown ] && { wait_until "$patience_s" showing || fail "no showing"; }
    kill -TERM "$sway_pid"
    expect_end "$(now_ms)" 1
    grep -q "^tavik: lost the connection to the Wayland compositor$" "$work/watch.log" ||
      fail "it said: $(cat "$work/watch.log")"
  done
}

# The documents' recipe for the watch and a locker, in a headless sway (1.7, whose locker is a
# layer surface like the saver's, and comes under it): the watch shows the saver after its idle
# time, and swayidle, after its longer timeout, starts the locker, whose taking the keyboard ends
# the showing, so that what shows is the locker, and the watch waits on.
case_sway_locker() {
  start_sway 800x600 || fail "no headless sway"
  start_keyboard_device || fail "no keyboard for the seat"
  start_watch
  as_user_bg swayidle swayidle timeout 8 "swaylock -f -c 336633" || fail "swayidle did not start"
  wait_until "$patience_s" showing || fail "no showing"
  local shown
  shown=$(showing_pid)
  wait_until "$patience_s" saver_shown || fail "the saver does not cover the output"
  echo "  the watch showed the saver"
  wait_until "$patience_s" eval "[ ! -e /proc/$shown ]" || fail "the showing still runs over the locker"
  wait_until "$patience_s" locked ||
    fail "the output does not show the locker: $(colour_counts "$work/locked.png" | head -n 3)"
  saver_running || fail "the watch ended with its showing"
  echo "  swayidle started the locker, which ended the showing and shows alone; the watch waits on"
}

# A watch that ends, however it ends, ends its showing, a stopped one included, which would
# otherwise cover the output for good.
case_sway_stopped() {
  start_sway 1024x768 || fail "no headless sway"
  local entry signal status shown
  for entry in TERM:143 KILL:137; do
    signal=${entry%:*}
    status=${entry#*:}
    fail_context="a stopped showing, SIG$signal to the watch"
    start_watch
    wait_until "$patience_s" showing || fail "no showing"
    shown=$(showing_pid)
    # A showing that outlives the watch, stopped or not, is ended however the case ends.
    [ -n "$shown" ] && on_cleanup end_processes "$shown:$(process_start "$shown")"
    sway_covered
    kill -STOP "$shown"
    kill -"$signal" "$watch_real"
    expect_end "$(now_ms)" "$status"
    wait_until "$patience_s" eval "[ ! -e /proc/$shown ]" || fail "the stopped showing outlived the watch"
    # A picture of a stopped saver does not move: one picture that shows it is enough.
    wait_until "$patience_s" eval '! { shot HEADLESS-1 "$work/left.png" && shows_saver "$work/left.png"; }' ||
      fail "the output is still covered"
  done
}

# A compositor that stops answering (a relay in front of it that stops passing its messages
# 3 s after the watch connected) is given up, as the saver gives it up: status 1 and a message,
# once the watch's next probe (30 s on) has waited 5 s.
case_sway_quiet() {
  start_sway 1024x768 || fail "no headless sway"
  local relay
  relay=$(user_copy "$(dirname "$0")/../wayland/mute_proxy.py")
  as_user_bg relay python3 "$relay" "$work/quiet" "$runtime_dir/$WAYLAND_DISPLAY" --after-seconds 3 ||
    fail "the relay did not start"
  wait_until "$patience_s" grep -q ready "$work/relay.out" || fail "no relay: $(cat "$work/relay.log")"
  WAYLAND_DISPLAY=$work/quiet idle_s=600 start_watch
  expect_end "$(now_ms)" 1
  [ "$(cat "$work/watch.log")" = "tavik: the Wayland display \"$work/quiet\" does not answer; giving up" ] ||
    fail "it said: $(cat "$work/watch.log")"
}

case=${1:?usage: desktops.sh CASE}
case $case in
  sway_kde_idle | kwin_ext_idle | mutter_monitor | sway_gone | sway_locker | sway_stopped | sway_quiet) "case_$case" ;;
  *) fail "no case $case" ;;
esac
echo "ok: $case"
