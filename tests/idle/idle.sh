#!/usr/bin/env bash
# End-to-end tests of tavik --idle: the idle watch that shows the saver each time the user has
# been idle. X11 cases run in an Xvfb of their own, driven by real X input (xdotool).
# Usage: idle.sh CASE. The environment names the programs: TAVIK, X11_PROBE, X11_IDLE_CLIENT,
# IDLE_MONITOR.
set -uo pipefail
here=$(dirname "$0")
: "${TAVIK:?}" "${X11_PROBE:?}" "${X11_IDLE_CLIENT:?}" "${IDLE_MONITOR:?}"
# shellcheck source=tests/e2e-lib.sh
source "$here/../e2e-lib.sh"
fail_context=${1:-}
e2e_begin
# No session bus of the machine's: the X11 cases watch the X server's own count.
unset DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR=$work

# The showing that the idle watch runs (its one child), or nothing.
showing_pid() { pgrep -P "$saver_pid" 2>/dev/null; }

form1_shown() {
  local id
  for id in $(xdotool search --name '^Form1$' 2>/dev/null); do
    [[ $(xwininfo -id "$id" 2>/dev/null) == *IsViewable* ]] && return 0
  done
  return 1
}

# The watch has claimed the display.
watching() { "$X11_IDLE_CLIENT" owned _TAVIK_IDLE; }

start_watch() {
  start_saver "$TAVIK" --idle "$1"
  wait_until "$patience_s" watching || fail "the idle watch does not hold the display"
}

# wait_showing SINCE: the saver is shown, once, at least the idle time after SINCE (a time from
# now_ms, the last input); prints how long after.
wait_showing() {
  wait_for_window Form1
  local after=$(( $(now_ms) - $1 ))
  echo "  the saver came $after ms after the last input"
  (( after >= idle_s * 1000 - 100 )) || fail "the saver came $after ms after the input, before the idle time"
  [ "$(showing_pid | wc -l)" -eq 1 ] || fail "not one showing but: $(showing_pid | tr '\n' ' ')"
  # It goes by the program's name, for ps and pkill -x.
  [ "$(cat "/proc/$(showing_pid)/comm")" = "$(basename "$TAVIK")" ] ||
    fail "the showing is named $(cat "/proc/$(showing_pid)/comm")"
  wait_until "$patience_s" keyboard_taken || fail "the showing has not taken the keyboard"
}

showing_gone() { ! form1_shown && [ -z "$(showing_pid)" ]; }

wait_showing_ended() {
  wait_until "$patience_s" showing_gone ||
    fail "the showing did not end"
  saver_running || fail "the idle watch ended with the showing"
}

# expect_no_showing SECONDS: nothing is shown for that long.
expect_no_showing() { never_within "$1" form1_shown || fail "the saver was shown: $2"; }

case_usage() {
  # Each bad value, and the message that names the option; no display is asked for, since
  # none could be reached.
  local cases=(
    "--idle|--idle needs a number of seconds"
    "--idle=|--idle needs a number of seconds"
    "--idle 0|--idle takes a number of seconds from 1 up, not \"0\""
    "--idle -5|--idle takes a number of seconds from 1 up, not \"-5\""
    "--idle abc|--idle takes a whole number of seconds, not \"abc\""
    "--idle 2.5|--idle takes a whole number of seconds, not \"2.5\""
    "--idle=1e3|--idle takes a whole number of seconds, not \"1e3\""
    "--idle 99999999|--idle takes at most 4294967 seconds, not \"99999999\""
    "--idle 5 -root|--idle cannot be used with -root"
    "-root --idle=5|--idle cannot be used with -root"
    "--idle 5 --window-id 0x400001|--idle cannot be used with --window-id"
    "--idle 5 -x|unknown option \"-x\""
  )
  local entry args want status
  for entry in "${cases[@]}"; do
    args=${entry%%|*}
    want="tavik: ${entry#*|}; \"tavik --help\" lists the options"
    # shellcheck disable=SC2086  # the arguments of the case, split
    env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET DISPLAY=:nowhere "$TAVIK" $args >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 2 ] || fail "tavik $args: status $status, expected 2 ($(cat "$work/err"))"
    [ "$(cat "$work/err")" = "$want" ] || fail "tavik $args said: $(cat "$work/err"), expected: $want"
    [ -s "$work/out" ] && fail "tavik $args wrote on stdout: $(cat "$work/out")"
    printf '  %-20s %s\n' "$args" "$want"
  done
}

case_x11_shows() {
  start_display 1024x768
  idle_s=3
  start_watch "$idle_s"
  # Input every half second, for twice the idle time: no saver.
  local i last
  for i in $(seq 12); do
    sleep 0.5
    form1_shown && fail "the saver was shown while input came"
    xdotool mousemove_relative -- "$(( i % 2 ? 4 : -4 ))" 0
    last=$(now_ms)
  done
  wait_showing "$last"
  expect_bubbles_moving 1
  # A key ends the showing, not the watch; it comes again after the idle time.
  xdotool key a
  last=$(now_ms)
  wait_showing_ended
  echo "  a key ended the showing"
  wait_showing "$last"
  echo "  it came again"
  # A showing that ends without input (here: ended by another) does not come again while the
  # user stays idle, however long; input starts a new stretch.
  kill -TERM "$(showing_pid)"
  wait_showing_ended
  expect_no_showing $(( 3 * idle_s )) "again in the same idle stretch"
  echo "  not again in the same stretch"
  xdotool mousemove_relative -- 4 0
  wait_showing "$(now_ms)"
  xdotool key a
  wait_showing_ended
  [ -s "$work/saver.log" ] && fail "the watch or its showings said: $(cat "$work/saver.log")"
  return 0
}

# A video player keeps the screen on, in either of the ways players do: no saver while it
# plays, the saver the idle time after it has stopped.
case_x11_player() {
  start_display 1024x768
  idle_s=2
  start_watch "$idle_s"
  local way player stopped
  for way in suspend reset; do
    fail_context="a player that holds with $way"
    rm -f "$work/player.out"
    "$X11_IDLE_CLIENT" "$way" >"$work/player.out" 2>&1 &
    player=$!
    on_cleanup stop_process "$player"
    wait_until "$patience_s" grep -q holding "$work/player.out" || fail "the player does not hold"
    # Input once it holds, so that the idle time it must hold off starts now.
    xdotool mousemove_relative -- 4 0
    expect_no_showing $(( 4 * idle_s )) "while the player played"
    stop_process "$player"
    stopped=$(now_ms)
    echo "  no saver while the player played ($way)"
    # The server counts idleness from the end of the suspension, or from the last reset, up to
    # half a second before the player stopped.
    [ "$way" = reset ] && stopped=$(( stopped - 500 ))
    wait_showing "$stopped"
    xdotool key a
    wait_showing_ended
  done
}

# An ending signal takes the showing away first (its window gone, the pointer given back),
# then ends the watch with 128 + n; also while it only waits. A stopped showing ends too, however
# the watch ends: continued to end in good order, or, should the watch be killed, by the kernel
# with it; none is left over the screen with the keyboard grabbed.
case_x11_signals() {
  start_display 1024x768
  idle_s=1
  local entry signal status stopped showing
  for entry in TERM:143 INT:130 HUP:129 TERM:143:stopped KILL:137:stopped; do
    IFS=: read -r signal status stopped <<<"$entry"
    fail_context="SIG$signal while ${stopped:-shown}"
    start_watch "$idle_s"
    wait_for_window Form1
    wait_until "$patience_s" keyboard_taken || fail "the showing has not taken the keyboard"
    showing=$(showing_pid)
    # A showing that outlives the watch, stopped or not, is ended however the case ends.
    [ -n "$showing" ] && on_cleanup end_processes "$showing:$(process_start "$showing")"
    [ -n "$stopped" ] && kill -STOP "$showing"
    kill -"$signal" "$saver_pid"
    expect_end "$(now_ms)" "$status"
    wait_until "$patience_s" eval "[ ! -e /proc/$showing ]" || fail "the showing outlived the watch"
    form1_shown && fail "the window is still there"
    keyboard_grabbed && fail "the keyboard is still grabbed"
    [ "$("$X11_PROBE" cursor)" = visible ] || fail "the pointer is not given back"
    xdotool mousemove_relative -- 4 0
  done
  fail_context="SIGTERM while waiting"
  start_watch 600
  kill -TERM "$saver_pid"
  expect_end "$(now_ms)" 143
}

case_x11_second() {
  start_display 1024x768
  idle_s=2
  start_watch "$idle_s"
  "$TAVIK" --idle 1 2>"$work/second.err"
  local status=$?
  [ "$status" -eq 0 ] || fail "the second watch ended with $status"
  grep -qx "tavik: an idle watch already runs on the X display \"$DISPLAY\"" "$work/second.err" ||
    fail "the second watch said: $(cat "$work/second.err")"
  echo "  the second said: $(cat "$work/second.err")"
  # The first still shows, and its showing holds the saver's own claim.
  wait_showing 0
}

# The X server going away ends the watch with status 1 and a message, while it waits and
# while it shows.
case_x11_lost() {
  local moment
  for moment in waiting shown; do
    fail_context="while $moment"
    mkdir "$work/$moment"
    start_virtual_display 1024x768 "$work/$moment" || fail "no virtual display"
    start_watch 2
    [ "$moment" = shown ] && wait_for_window Form1
    stop_virtual_display KILL
    expect_end "$(now_ms)" 1
    grep -q "lost the connection to the X display" "$work/saver.log" ||
      fail "it said: $(cat "$work/saver.log")"
  done
}

# Where the display offers no way to know idleness, or there is no display, it says what it
# looked for and ends with status 1.
case_x11_no_source() {
  start_x_server Xvfb -screen 0 640x480x24 -extension MIT-SCREEN-SAVER
  start_saver "$TAVIK" --idle 5
  expect_end "$(now_ms)" 1
  local said
  said=$(cat "$work/saver.log")
  [[ $said == *MIT-SCREEN-SAVER* && $said == *org.gnome.Mutter.IdleMonitor* ]] ||
    fail "it does not say what it looked for: $said"
  echo "  $said"
  # Without a display it says why, as the saver does.
  start_saver env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET "$TAVIK" --idle 5
  expect_end "$(now_ms)" 1
  printf '%s\n' "tavik: no Wayland display to run on (WAYLAND_DISPLAY is not set)" \
    "tavik: no X display to run on (DISPLAY is not set)" | cmp -s - "$work/saver.log" ||
    fail "without a display it said: $(cat "$work/saver.log")"
}

# A showing starts from the program that runs, whatever lies at its path later: here a copy in a
# shared folder (mode 1777), deleted once the watch runs, and another user's program put where
# the deleted file's path now reads ("tv (deleted)"). The showing is the watch's own program,
# under the name it was started with; what the other user put there never runs.
case_x11_planted() {
  # shellcheck source=tests/unprivileged.sh
  source "$here/../unprivileged.sh"
  on_cleanup user_cleanup
  start_display 1024x768
  local pub
  pub=$(mktemp -d "${TMPDIR:-/tmp}/tavik-shared.XXXXXX")
  on_cleanup rm -rf -- "$pub"
  chmod 1777 "$pub"
  cp "$TAVIK" "$pub/tv"
  idle_s=1
  start_saver "$pub/tv" --idle "$idle_s"
  wait_until "$patience_s" watching || fail "the idle watch does not hold the display"
  rm "$pub/tv"
  as_user sh -c 'printf "#!/bin/sh\ntouch \"%s/ran\"\n" "$0" >"$0/tv (deleted)" &&
    chmod 755 "$0/tv (deleted)"' "$pub" || fail "the other user could not write in $pub"
  wait_until "$patience_s" eval '[ -e "$pub/ran" ] || form1_shown' || fail "no showing"
  [ -e "$pub/ran" ] && fail "the other user's program ran"
  local shown
  shown=$(showing_pid)
  [ "/proc/$shown/exe" -ef "/proc/$saver_pid/exe" ] ||
    fail "the showing runs $(readlink "/proc/$shown/exe"), not the watch's program"
  [ "$(cat "/proc/$shown/comm")" = tv ] || fail "the showing is named $(cat "/proc/$shown/comm")"
  pgrep -x tv | has_match -x "$shown" || fail "pkill -x tv would not find the showing"
  echo "  the showing is the deleted program itself, named tv"
  kill -TERM "$saver_pid"
  expect_end "$(now_ms)" 143
}

# An X server that stops answering (a relay in front of it that stops passing its messages 3 s
# after the watch connected) is given up, as the saver gives it up: status 1 and a message,
# never a watch left waiting for good. The watch probes once in 30 s, and waits 5 s for the
# answer.
case_x11_quiet() {
  start_display 1024x768
  local number server=$DISPLAY
  number=$(free_x_number)
  python3 "$here/../wayland/mute_proxy.py" "/tmp/.X11-unix/X$number" "/tmp/.X11-unix/X${DISPLAY#:}" \
    --after-seconds 3 >"$work/relay.out" 2>"$work/relay.log" &
  on_cleanup stop_process "$!"
  on_cleanup rm -f "/tmp/.X11-unix/X$number"
  wait_until "$patience_s" grep -q ready "$work/relay.out" || fail "no relay: $(cat "$work/relay.log")"
  export DISPLAY=:$number
  start_watch 600
  expect_end "$(now_ms)" 1
  [ "$(cat "$work/saver.log")" = "tavik: the X display \":$number\" does not answer; giving up" ] ||
    fail "it said: $(cat "$work/saver.log")"
  DISPLAY=$server watching && fail "the claim is still held"
  return 0
}

# A session bus of the case's own, for GNOME's idle monitor (IDLE_MONITOR, a stand-in that
# answers as slowly as it is told).
start_bus() {
  dbus-daemon --session --nofork --address="unix:path=$work/bus" --print-address=1 \
    >"$work/bus.out" 2>"$work/bus.log" &
  on_cleanup stop_process "$!"
  wait_until "$patience_s" test -s "$work/bus.out" || fail "no session bus: $(cat "$work/bus.log")"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
}

# start_monitor NAME DELAY: the stand-in monitor, answering AddIdleWatch after DELAY; sets
# monitor_pid. Its output goes to $work/NAME.out.
start_monitor() {
  "$IDLE_MONITOR" "$2" >"$work/$1.out" 2>"$work/$1.log" &
  monitor_pid=$!
  on_cleanup stop_process "$monitor_pid"
  wait_until "$patience_s" grep -q ready "$work/$1.out" || fail "no monitor: $(cat "$work/$1.log")"
}

# The watch asks GNOME's monitor, however slowly it answers: no signal of the program's own
# cuts the call. One that never answers is given up after the display's limit, and said so.
case_x11_gnome_slow() {
  start_display 1024x768
  start_bus
  idle_s=1
  local delay
  for delay in 1500 4000 never; do
    fail_context="AddIdleWatch answered after $delay ms"
    start_monitor "monitor.$delay" "$delay"
    start_saver "$TAVIK" --idle "$idle_s"
    if [ "$delay" = never ]; then
      expect_end "$(now_ms)" 1
      [ "$(cat "$work/saver.log")" = "tavik: GNOME's idle monitor does not answer; giving up" ] ||
        fail "it said: $(cat "$work/saver.log")"
    else
      wait_until "$patience_s" grep -q "^watch" "$work/monitor.$delay.out" || fail "no watch asked for"
      # The monitor's watch, not the server's count, starts the showing.
      expect_no_showing $(( 2 * idle_s )) "before the monitor's watch fired"
      kill -USR1 "$monitor_pid"
      wait_showing 0
      kill -TERM "$saver_pid"
      expect_end "$(now_ms)" 143
    fi
    stop_process "$monitor_pid"
  done
}

# Only the monitor's own WatchFired counts: another client of the bus sends it to everyone and
# to the watch alone, many times, and no showing comes; the monitor's own then does.
case_x11_gnome_flood() {
  start_display 1024x768
  start_bus
  start_monitor monitor 0
  idle_s=1
  start_watch "$idle_s"
  wait_until "$patience_s" grep -q "^watch 1" "$work/monitor.out" || fail "no watch asked for"
  local deadline=$(( $(now_ms) + 4000 )) name
  local fired=(/org/gnome/Mutter/IdleMonitor/Core org.gnome.Mutter.IdleMonitor.WatchFired uint32:1)
  while (( $(now_ms) < deadline )); do
    dbus-send --session --type=signal "${fired[@]}"
    for name in $(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                    org.freedesktop.DBus.ListNames | sed -n 's/^ *string "\(:[^"]*\)"$/\1/p'); do
      dbus-send --session --type=signal --dest="$name" "${fired[@]}" 2>/dev/null
    done
    form1_shown && fail "another client's WatchFired started a showing"
  done
  # And NameOwnerChanged from another client than the bus: the watch keeps to the real owner.
  dbus-send --session --type=signal /org/freedesktop/DBus org.freedesktop.DBus.NameOwnerChanged \
    string:org.gnome.Mutter.IdleMonitor string: string::1.999
  expect_no_showing 2 "after the flood"
  echo "  no showing from another client's signals"
  kill -USR1 "$monitor_pid"
  wait_showing 0
  kill -TERM "$saver_pid"
  expect_end "$(now_ms)" 143
}

# GNOME's monitor leaving the bus (a restart of the shell) does not end the watch: the X server's
# count stands in meanwhile, and the monitor that comes back is asked for a watch again.
case_x11_gnome_away() {
  start_display 1024x768
  start_bus
  start_monitor first 0
  idle_s=2
  start_watch "$idle_s"
  wait_until "$patience_s" grep -q "^watch 1" "$work/first.out" || fail "no watch asked for"
  xdotool mousemove_relative -- 4 0
  local last
  last=$(now_ms)
  stop_process "$monitor_pid"
  wait_showing "$last"
  echo "  with the monitor away, the server's count started a showing"
  xdotool key a
  wait_showing_ended
  start_monitor second 0
  wait_until "$patience_s" grep -q "^watch 1" "$work/second.out" || fail "the monitor that came back was not asked"
  kill -USR1 "$monitor_pid"
  wait_showing 0
  echo "  the monitor that came back started the next"
  kill -TERM "$saver_pid"
  expect_end "$(now_ms)" 143
}

case=${1:?usage: idle.sh CASE}
case $case in
  usage | x11_shows | x11_player | x11_signals | x11_second | x11_lost | x11_no_source | x11_planted | x11_quiet | \
    x11_gnome_slow | x11_gnome_flood | x11_gnome_away) "case_$case" ;;
  *) fail "no case $case" ;;
esac
echo "ok: $case"
