#!/usr/bin/env bash
# End-to-end tests of the idle watch's org.freedesktop.ScreenSaver, on a session bus of the
# test's own (dbus-daemon, ended by its id): a player's inhibition holds the watch off, and the
# saver comes the idle time after it lets go, through UnInhibit or by leaving the bus; who may
# let an inhibition go; GetActive and SimulateUserActivity; a name that another program owns
# already; a bus that cannot be reached, or that goes away; a letting go during a showing on
# GNOME's idle monitor. The X11 cases run in an Xvfb, as the caller; the Wayland cases as the
# unprivileged test user: in a headless sway with a bus of the test's, and in KWin (which owns
# the name itself) and mutter nested in an Xvfb, each in the session bus it runs in.
# Usage: inhibit.sh CASE. The environment names TAVIK, X11_PROBE, X11_IDLE_CLIENT,
# SCREENSAVER_CLIENT and IDLE_MONITOR.
set -uo pipefail
: "${X11_IDLE_CLIENT:?}" "${SCREENSAVER_CLIENT:?}" "${IDLE_MONITOR:?}"
# shellcheck source=tests/wayland/desktops.sh
source "$(dirname "$0")/../wayland/desktops.sh"
fail_context=${1:-}
client=$(user_copy "$SCREENSAVER_CLIENT")
idle_s=2
# The sway case runs everything as the test user; the X11 cases as the caller.
as_test_user=""
watch_pid=""   # the watch itself; saver_pid is what its status comes from
input=""       # the command that gives input
covered=""     # the check that the showing covers the screen
export KEEP_MORE=DBUS_SESSION_BUS_ADDRESS

# start_bus: a session bus listening in the work folder, for the watch and the clients; sets
# bus_pid.
bus_pid=""
start_bus() {
  local out
  out=$(${as_test_user:+as_user} dbus-daemon --session --fork --address="unix:path=$work/bus" \
    --print-address=1 --print-pid=1) || fail "no session bus"
  bus_pid=$(sed -n 2p <<<"$out")
  [ -n "$bus_pid" ] || fail "the session bus gave no id: $out"
  on_cleanup end_processes "$bus_pid:$(process_start "$bus_pid")"
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$out")
  export DBUS_SESSION_BUS_ADDRESS
}

# bus_call METHOD [COOKIE]: one call to org.freedesktop.ScreenSaver from a client that leaves
# the bus at once; prints the answer or the error's name.
bus_call() {
  AS_USER_KEEP=DBUS_SESSION_BUS_ADDRESS ${as_test_user:+as_user} "$client" call "$@"
}

# start_client NAME ARGS...: a client that stays on the bus (screensaver_client ARGS), its
# output in $work/NAME.out and its id in $work/NAME.pid; waits until it says it holds; sets
# client_pid.
start_client() {
  local name=$1
  shift
  if [ -n "$as_test_user" ]; then
    as_user_bg "$name" "$client" "$@" || fail "$name did not start"
    client_pid=$bg_pid
  else
    "$client" "$@" >"$work/$name.out" 2>"$work/$name.log" &
    client_pid=$!
    echo "$client_pid" >"$work/$name.pid"
    on_cleanup stop_process "$client_pid"
  fi
  wait_until "$patience_s" grep -Eq '^(inhibited|owning|listening)' "$work/$name.out" ||
    fail "$name does not hold: $(cat "$work/$name.log")"
}

# let_go NAME HOW: the client NAME lets its next inhibition go (release: through UnInhibit) or
# is killed, which takes it off the bus.
let_go() {
  local pid
  pid=$(cat "$work/$1.pid")
  case $2 in
    release)
      local before
      before=$(grep -c released "$work/$1.out")
      kill -USR1 "$pid"
      wait_until "$patience_s" eval "(( \$(grep -c released '$work/$1.out') > before ))" ||
        fail "$1 did not let go"
      ;;
    kill) kill -KILL "$pid"; wait "$pid" 2>/dev/null ;;
  esac
}

showing_pid() { pgrep -P "$watch_pid" 2>/dev/null; }
showing() { [ -n "$(showing_pid)" ]; }
not_showing() { [ -z "$(showing_pid)" ]; }
active_is() { [ "$(bus_call GetActive)" = "$1" ]; }
serving() { active_is false; }

x11_input() { xdotool key a; }
x11_covered() { wait_for_window Form1; }
sway_input() { wl_user wtype -k a; }
sway_covered() { wait_until "$patience_s" saver_shown || fail "the saver does not cover the output"; }

start_watch() {
  if [ -n "$as_test_user" ]; then
    as_user_bg watch "$tavik" --idle "$idle_s" || fail "the watch did not start"
    saver_pid=$bg_job
    watch_pid=$bg_pid
    ln -sf "$work/watch.log" "$work/saver.log"
  else
    start_saver "$tavik" --idle "$idle_s"
    watch_pid=$saver_pid
  fi
}

# start_serving_watch: the watch, once it serves org.freedesktop.ScreenSaver.
start_serving_watch() {
  start_watch
  wait_until "$patience_s" serving || fail "the watch does not serve org.freedesktop.ScreenSaver"
}

# expect_no_showing SECONDS WHY: no showing starts for that long.
expect_no_showing() { never_within "$1" showing || fail "a showing started: $2"; }

# wait_showing SINCE: a showing starts, not before the idle time after SINCE (from now_ms), and
# covers the screen; keeps how long after SINCE it started in shown_after.
shown_after=0
wait_showing() {
  wait_until "$patience_s" showing || fail "no showing after the idle time"
  shown_after=$(( $(now_ms) - $1 ))
  (( shown_after >= idle_s * 1000 - 100 )) ||
    fail "a showing started $shown_after ms after, before the idle time"
  "$covered"
}

# end_showing: input ends the showing; the watch waits on.
end_showing() {
  "$input"
  wait_until "$patience_s" not_showing || fail "the input did not end the showing"
  saver_running || fail "the watch ended with its showing"
}

# idle_from_now: input, so that the idle time (the one a client holds off, once it holds)
# starts now. A showing that came before (the idle time is short) is ended by it, and gone by
# the return.
idle_from_now() {
  if showing; then end_showing; else "$input"; fi
}

# held_until_let_go HOW: a client inhibits, which holds the watch off for well over the idle
# time, GetActive false meanwhile; once it lets go (HOW, as let_go), a showing comes the idle time
# later, GetActive true while it is up.
held_until_let_go() {
  fail_context="let go by $1"
  start_client player inhibit 1
  idle_from_now
  local held_from released
  held_from=$(now_ms)
  # Well over the idle time, and not a whole number of idle times: what the watch counted
  # while held off must not shorten the idle time after the release.
  expect_no_showing $(( 4 * idle_s + idle_s / 2 )) "while a player held the watch off"
  active_is false || fail "GetActive said $(bus_call GetActive) with no showing"
  let_go player "$1"
  released=$(now_ms)
  wait_showing "$released"
  echo "  held off $(( released - held_from )) ms; shown $shown_after ms after the player let go ($1)"
  wait_until "$patience_s" active_is true || fail "GetActive said $(bus_call GetActive) during a showing"
  end_showing
  wait_until "$patience_s" active_is false || fail "GetActive said $(bus_call GetActive) after the showing"
  [ "$1" = release ] && stop_process "$client_pid"
  rm -f "$work/player.out"
}

# The round of letting go, on the session bus that DBUS_SESSION_BUS_ADDRESS names: the test's
# own (start_bus), or the nested compositor's (session_bus_of), never the caller's session.
let_go_round() {
  start_serving_watch
  held_until_let_go release
  held_until_let_go kill
  fail_context=""
  [ -s "$work/saver.log" ] && fail "the watch or its showings said: $(cat "$work/saver.log")"
  return 0
}

case_x11_let_go() {
  start_display 1024x768
  start_bus
  input=x11_input covered=x11_covered let_go_round
}

case_sway_let_go() {
  as_test_user=1
  start_sway 1024x768 || fail "no headless sway"
  start_keyboard_device || fail "no keyboard for the seat"
  start_bus
  input=sway_input covered=sway_covered let_go_round
}

# The nested desktops' compositors, without the desktops' own services: the watch serves the
# name on the session bus that the compositor runs in.
session_bus_of() {
  DBUS_SESSION_BUS_ADDRESS=$(tr '\0' '\n' <"/proc/$(cat "$work/$1.real")/environ" |
    sed -n 's/^DBUS_SESSION_BUS_ADDRESS=//p')
  [ -n "$DBUS_SESSION_BUS_ADDRESS" ] || fail "no session bus of $1's"
  export DBUS_SESSION_BUS_ADDRESS
}

# name_kept OWNER: the watch, started while the process OWNER owns the name, leaves it alone,
# says nothing of it, and shows after the idle time as it does without a bus.
name_kept() {
  start_watch
  wait_until "$patience_s" showing_or_owned || fail "the watch does not watch"
  local owner
  owner=$(AS_USER_KEEP=DBUS_SESSION_BUS_ADDRESS ${as_test_user:+as_user} "$client" owner)
  [ "$owner" = "$1" ] || fail "the name's owner is $owner, not $1"
  idle_from_now
  wait_showing "$(now_ms)"
  end_showing
  owner=$(AS_USER_KEEP=DBUS_SESSION_BUS_ADDRESS ${as_test_user:+as_user} "$client" owner)
  [ "$owner" = "$1" ] || fail "later, the name's owner is $owner, not $1"
  [ -s "$work/saver.log" ] && fail "the watch said: $(cat "$work/saver.log")"
  return 0
}
# The watch has taken its display's claim (its first showing may come already).
showing_or_owned() {
  showing || { [ -z "$as_test_user" ] && "$X11_IDLE_CLIENT" owned _TAVIK_IDLE; } ||
    grep -q " @tavik-claim-$(id -u "$tavik_test_user")-idle-compositor-" /proc/net/unix
}

# KWin serves org.freedesktop.ScreenSaver itself (its screen locker's, in its own process).
case_kwin_name_owned() {
  as_test_user=1
  start_desktop_kwin
  session_bus_of kwin
  input=x11_input covered=wait_covered name_kept "$(cat "$work/kwin.real")"
}

# mutter's idle monitor, which the watch resets as input would.
case_mutter_let_go() {
  as_test_user=1
  start_mutter
  session_bus_of mutter
  input=x11_input covered=wait_covered let_go_round
}

# GNOME's idle monitor (IDLE_MONITOR, a stand-in that tells input only when the case says) takes
# no reset from a client: after a letting go the watch counts itself until the monitor's
# user-active watch tells the next input. A player lets go while a showing is up, which then
# outlasts the idle time, and sd-bus's own 25 s for the answer to the request for that watch:
# the key that ends the showing is that input, however late the monitor tells it, and no
# second showing follows it at once. The monitor's idle watch starts the next one.
active_watches() { grep -c "^active watch" "$work/monitor.out"; }
active_watches_over() { (( $(active_watches) > $1 )); }
case_x11_gnome_let_go() {
  start_display 1024x768
  start_bus
  "$IDLE_MONITOR" 0 >"$work/monitor.out" 2>"$work/monitor.log" &
  local monitor_pid=$!
  on_cleanup stop_process "$monitor_pid"
  wait_until "$patience_s" grep -q ready "$work/monitor.out" || fail "no monitor: $(cat "$work/monitor.log")"
  input=x11_input covered=x11_covered
  start_serving_watch
  wait_until "$patience_s" grep -q "^watch 1$" "$work/monitor.out" || fail "no idle watch asked for"
  local outlast asked shown
  for outlast in $(( 2 * idle_s )) 27; do
    fail_context="a showing that outlasts the letting go by $outlast s"
    kill -USR1 "$monitor_pid"
    wait_showing 0
    asked=$(active_watches)
    start_client player inhibit 1
    let_go player release
    wait_until "$patience_s" active_watches_over "$asked" || fail "no user-active watch asked for"
    sleep "$outlast"
    shown=$(showing_pid)
    [ -n "$shown" ] || fail "the showing ended without input"
    "$input"
    wait_until "$patience_s" eval "[ ! -e /proc/$shown ]" || fail "the key did not end the showing"
    expect_no_showing "$idle_s" "at once after the key that ended the one before"
    echo "  no showing within the idle time after the key ($outlast s)"
    # The monitor tells the key at last.
    kill -USR2 "$monitor_pid"
    stop_process "$client_pid"
    rm -f "$work/player.out"
  done
  fail_context=""
  kill -USR1 "$monitor_pid"
  wait_showing 0
  end_showing
  [ -s "$work/saver.log" ] && fail "the watch or its showings said: $(cat "$work/saver.log")"
  return 0
}

# Who holds the watch off, and who lets go: each case holds, is expected to hold on through a
# step that must not let go, and then lets go for real.
callers_at_once() {
  # A caller that leaves the bus as soon as it has its cookie (dbus-send --print-reply), or
  # even before (dbus-send), holds nothing, however soon after its call it left.
  local cookie
  cookie=$(bus_call Inhibit) || fail "Inhibit failed: $cookie"
  [[ $cookie =~ ^[1-9][0-9]*$ ]] || fail "Inhibit gave $cookie"
  idle_from_now
  wait_showing "$(now_ms)"
  end_showing
  local i
  for i in 1 2 3; do
    AS_USER_KEEP=DBUS_SESSION_BUS_ADDRESS ${as_test_user:+as_user} "$client" send Inhibit ||
      fail "the Inhibit was not sent"
  done
  idle_from_now
  wait_showing "$(now_ms)"
  end_showing
}
callers_stranger() {
  start_client player inhibit 1
  local cookie answer
  cookie=$(awk '{ print $2 }' "$work/player.out")
  answer=$(bus_call UnInhibit "$cookie")
  [ "$answer" = org.freedesktop.DBus.Error.AccessDenied ] ||
    fail "a stranger's UnInhibit of $cookie said: $answer"
  answer=$(bus_call UnInhibit 4000000000)
  [ "$answer" = org.freedesktop.DBus.Error.InvalidArgs ] || fail "UnInhibit of no cookie said: $answer"
  idle_from_now
  expect_no_showing $(( 3 * idle_s )) "after a stranger's UnInhibit"
  let_go player kill
  wait_showing "$(now_ms)"
  end_showing
}
callers_twice() {
  start_client player inhibit 2
  idle_from_now
  let_go player release
  expect_no_showing $(( 3 * idle_s )) "with one of a caller's two inhibitions left"
  let_go player release
  wait_showing "$(now_ms)"
  end_showing
  stop_process "$client_pid"
}
callers_two() {
  start_client player inhibit 1
  start_client other inhibit 1
  idle_from_now
  let_go player kill
  expect_no_showing $(( 3 * idle_s )) "with another caller still holding"
  let_go other release
  wait_showing "$(now_ms)"
  end_showing
  stop_process "$client_pid"
}
callers_short_path() {
  # Some clients call the object at /ScreenSaver.
  start_client player inhibit 1 /ScreenSaver
  idle_from_now
  expect_no_showing $(( 3 * idle_s )) "while held at /ScreenSaver"
  let_go player release
  wait_showing "$(now_ms)"
  end_showing
  stop_process "$client_pid"
}

case_x11_callers() {
  start_display 1024x768
  start_bus
  input=x11_input covered=x11_covered
  start_serving_watch
  local name
  for name in at_once stranger twice two short_path; do
    fail_context=$name
    rm -f "$work/player.out" "$work/other.out"
    "callers_$name"
    echo "  $name"
  done
}

# SimulateUserActivity counts as input: it ends a showing, and the next comes the idle time
# after it, not at once (the X server's own count has seen no input all along). ActiveChanged
# tells each showing's start and end.
case_x11_activity() {
  start_display 1024x768
  start_bus
  input=x11_input covered=x11_covered
  start_client listener listen
  start_serving_watch
  wait_showing 0
  bus_call SimulateUserActivity >/dev/null || fail "SimulateUserActivity failed"
  local simulated
  simulated=$(now_ms)
  wait_until "$patience_s" not_showing || fail "SimulateUserActivity did not end the showing"
  saver_running || fail "the watch ended with its showing"
  wait_showing "$simulated"
  echo "  the next showing came $shown_after ms after SimulateUserActivity"
  # And while it waits: the idle time starts again.
  end_showing
  sleep 1
  bus_call SimulateUserActivity >/dev/null || fail "SimulateUserActivity failed"
  wait_showing "$(now_ms)"
  end_showing
  # Three showings, each started and ended.
  wait_until "$patience_s" told_is "listening$(printf ' active %s' true false true false true false)" ||
    fail "ActiveChanged told: $(tr '\n' ' ' <"$work/listener.out")"
}
told_is() { [ "$(tr '\n' ' ' <"$work/listener.out")" = "$1 " ]; }

# A desktop's own service owns the name.
case_x11_name_owned() {
  start_display 1024x768
  start_bus
  start_client owner own
  input=x11_input covered=x11_covered name_kept "$client_pid"
}

# A session bus named by the environment that cannot be reached: one line says so, and the
# watch runs as without one.
case_x11_bus_unreachable() {
  start_display 1024x768
  input=x11_input covered=x11_covered
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
  start_watch
  wait_until "$patience_s" "$X11_IDLE_CLIENT" owned _TAVIK_IDLE || fail "the watch does not hold the display"
  idle_from_now
  wait_showing "$(now_ms)"
  end_showing
  if [ "$(wc -l <"$work/saver.log")" -ne 1 ] ||
    ! grep -q "^tavik: cannot reach the session bus (.*): no player can hold the saver off$" "$work/saver.log"; then
    fail "the watch said: $(cat "$work/saver.log")"
  fi
  echo "  $(cat "$work/saver.log")"
}

# The session bus going away, while a player holds the watch off: one line says so, the hold
# goes with the bus, and the watch runs on as without one.
case_x11_bus_gone() {
  start_display 1024x768
  start_bus
  input=x11_input covered=x11_covered
  start_serving_watch
  start_client player inhibit 1
  kill -KILL "$bus_pid"
  wait_until "$patience_s" grep -q . "$work/saver.log" || fail "the watch said nothing of the bus"
  grep -qx "tavik: lost the connection to the session bus: no player can hold the saver off" \
    "$work/saver.log" || fail "the watch said: $(cat "$work/saver.log")"
  idle_from_now
  wait_showing "$(now_ms)"
  end_showing
  [ "$(wc -l <"$work/saver.log")" -eq 1 ] || fail "the watch said: $(cat "$work/saver.log")"
}

case=${1:?usage: inhibit.sh CASE}
case $case in
  x11_let_go | x11_callers | x11_activity | x11_name_owned | x11_bus_unreachable | x11_bus_gone | \
    x11_gnome_let_go | sway_let_go | kwin_name_owned | mutter_let_go) "case_$case" ;;
  *) fail "no case $case" ;;
esac
echo "ok: $case"
