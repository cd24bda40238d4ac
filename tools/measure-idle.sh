#!/usr/bin/env bash
# Measures how often tavik --idle wakes while it waits: the context switches of the watch
# (voluntary and not, from /proc/PID/status) over some seconds, as wake-ups a second. On X11
# (an Xvfb) while the idle time is still far off, and while the user stays idle after a
# showing that ended without input (when the watch reads the server's count once an idle time,
# to see input come: here every 5 s); while it waits in a headless sway (KDE's idle protocol),
# in KWin (ext-idle-notify) and in mutter (GNOME's idle monitor on the session bus), both nested
# in an Xvfb as the tests run them (tests/wayland/desktops.sh).
# A reading of the server's count is two switches: the wake-up, and the wait for the answer.
# sway refuses root, so sway and the watch on it run as the unprivileged test user.
# Then the inhibition through org.freedesktop.ScreenSaver, on a session bus of the script's own,
# on X11 and in headless sway: a player inhibits after the last input and holds for a while over
# the idle time; how long the watch was held off (no showing from the input to the letting go),
# and how long after the letting go a showing started (its process, found by polling every
# 20 ms), through UnInhibit and by the player being killed, over some runs.
# Usage: tools/measure-idle.sh [seconds], or tools/measure-idle.sh inhibit [runs] for the
# inhibition alone. It builds the linux preset, or uses the configured build directory that
# TAVIK_BUILD names.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
only=""
if [ "${1:-}" = inhibit ]; then
  only=inhibit
  runs=${2:-3}
else
  seconds=${1:-20}
  runs=3
fi

# shellcheck source=tools/measure-lib.sh
source tools/measure-lib.sh
measure_build tavik x11_probe screensaver_client || exit 1
saver=$(realpath "$build/tavik")
client=$(realpath "$build/tests/idle/screensaver_client")

# shellcheck source=tests/e2e-lib.sh
source tests/e2e-lib.sh
# shellcheck source=tests/wayland/compositors.sh
source tests/wayland/compositors.sh
xwork=$(mktemp -d)
watch=""
trap '[ -n "$watch" ] && kill "$watch" 2>/dev/null; stop_virtual_display; compositors_cleanup; rm -rf "$xwork"' EXIT

switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/status"; }

# wakeups WHAT PID: the wake-ups a second of that process over $seconds.
wakeups() {
  local before after
  before=$(switches "$2")
  sleep "$seconds"
  after=$(switches "$2")
  awk -v n=$(( after - before )) -v s="$seconds" -v what="$1" \
    'BEGIN { printf "  %-44s %d wake-ups in %d s = %.2f a second\n", what ":", n, s, n / s }'
}

# The inhibition, on the display of the environment. as_test_user set: the bus, the watch and
# the player run as the test user (sway refuses root).
as_test_user=""
inhibit_idle_s=5
inhibit_hold_ms=12500  # two and a half idle times
run_as() { AS_USER_KEEP="DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY" ${as_test_user:+as_user} "$@"; }
bg_as() {  # bg_as NAME COMMAND...: sets pid, the command's own id
  if [ -n "$as_test_user" ]; then
    KEEP_MORE=DBUS_SESSION_BUS_ADDRESS as_user_bg "$@" || exit 1
    pid=$bg_pid
  else
    local name=$1
    shift
    "$@" >"$work/$name.out" 2>/dev/null &
    pid=$!
  fi
}
input() { if [ -n "$as_test_user" ]; then wl_user wtype -k a; else xdotool key a; fi; }

# summary WHAT MS...: the least, the middle and the most of the figures.
summary() {
  local what=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v what="$what" -v n=$# \
    '{ v[NR] = $1 } END { printf "  %-44s %6d / %6d / %6d ms (least / middle / most of %d)\n", what ":", v[1], v[int((n + 1) / 2)], v[n], n }'
}

not_showing() { ! pgrep -P "$1" >/dev/null; }

measure_inhibition() {
  local dir out bus watch_id way released held shown
  dir=$( [ -n "$as_test_user" ] && user_dir || echo "$xwork")
  out=$(run_as dbus-daemon --session --fork --address="unix:path=$dir/bus" --print-address=1 --print-pid=1) || exit 1
  bus=$(sed -n 2p <<<"$out")
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$out")
  local user_client=$client user_watch=$saver
  if [ -n "$as_test_user" ]; then
    user_client=$(user_copy "$client")
    user_watch=$(user_copy "$saver")
  fi
  bg_as watch "$user_watch" --idle "$inhibit_idle_s"
  watch_id=$pid
  serving() { [ "$(run_as "$user_client" call GetActive)" = false ]; }
  wait_until 30 serving || { echo "no service" >&2; exit 1; }
  for way in release kill; do
    local helds=() showns=()
    for _ in $(seq "$runs"); do
      bg_as player "$user_client" inhibit 1
      wait_until 30 grep -q inhibited "$work/player.out" || { echo "no inhibition" >&2; exit 1; }
      input
      held=$(now_ms)
      while (( $(now_ms) - held < inhibit_hold_ms )); do
        pgrep -P "$watch_id" >/dev/null && { echo "shown while held off" >&2; exit 1; }
        sleep 0.05
      done
      if [ "$way" = release ]; then
        kill -USR1 "$pid"
      else
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null
      fi
      released=$(now_ms)
      helds+=($(( released - held )))
      wait_until 60 pgrep -P "$watch_id" >/dev/null || { echo "no showing" >&2; exit 1; }
      shown=$(now_ms)
      showns+=($(( shown - released )))
      [ "$way" = release ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
      sleep 1
      input
      wait_until 30 not_showing "$watch_id"
      rm -f "$work/player.out"
    done
    summary "held off, no showing ($way)" "${helds[@]}"
    summary "showing after the player let go ($way)" "${showns[@]}"
  done
  kill "$watch_id" 2>/dev/null
  wait "$watch_id" 2>/dev/null
  kill "$bus" 2>/dev/null
  unset DBUS_SESSION_BUS_ADDRESS
}

inhibition() {
  echo "X11 (Xvfb), the inhibition, tavik --idle $inhibit_idle_s, held $inhibit_hold_ms ms after the last input:"
  start_virtual_display 1024x768 "$xwork" || exit 1
  XDG_RUNTIME_DIR=$xwork measure_inhibition
  stop_virtual_display TERM
  echo "Wayland (headless sway), the inhibition, tavik --idle $inhibit_idle_s, held $inhibit_hold_ms ms after the last input:"
  start_sway 1024x768 || exit 1
  start_keyboard_device || { echo "no keyboard for sway's seat" >&2; exit 1; }
  as_test_user=1 measure_inhibition
}

if [ "$only" = inhibit ]; then
  inhibition
  exit 0
fi

echo "X11 (Xvfb), tavik --idle, over $seconds s:"
start_virtual_display 1024x768 "$xwork" || exit 1
unset DBUS_SESSION_BUS_ADDRESS
XDG_RUNTIME_DIR=$xwork "$saver" --idle 300 2>/dev/null &
watch=$!
sleep 1
wakeups "waiting, idle time 300 s" "$watch"
kill "$watch"; wait "$watch" 2>/dev/null
XDG_RUNTIME_DIR=$xwork "$saver" --idle 5 2>/dev/null &
watch=$!
wait_until 30 pgrep -P "$watch" >/dev/null || { echo "no showing" >&2; exit 1; }
sleep 1
kill -TERM "$(pgrep -P "$watch")"
sleep 1
wakeups "idle on after a showing, idle time 5 s" "$watch"
kill "$watch"; wait "$watch" 2>/dev/null
watch=""
stop_virtual_display TERM

echo "Wayland (headless sway, KDE's idle protocol), tavik --idle 300, over $seconds s:"
start_sway 1024x768 || exit 1
user_saver=$(user_copy "$saver")
as_user_bg watch "$user_saver" --idle 300 || exit 1
sleep 1
wakeups "waiting" "$bg_pid"
# The inhibition's measure starts a sway of its own.
end_processes "$sway_pid:$(process_start "$sway_pid")"

# nested desktop_kwin|mutter: the watch's wake-ups in that desktop's compositor, nested in an Xvfb, in a
# shell of its own whose exit ends the desktop.
nested() {
  (
    export TAVIK=$saver X11_PROBE
    X11_PROBE=$(realpath "$build/tests/x11/x11_probe")
    # shellcheck source=tests/wayland/desktops.sh
    source tests/wayland/desktops.sh
    "start_$1" >/dev/null
    if [ "$1" = mutter ]; then
      DBUS_SESSION_BUS_ADDRESS=$(tr '\0' '\n' <"/proc/$(cat "$work/mutter.real")/environ" |
        sed -n 's/^DBUS_SESSION_BUS_ADDRESS=//p')
      export DBUS_SESSION_BUS_ADDRESS KEEP_MORE=DBUS_SESSION_BUS_ADDRESS
    fi
    as_user_bg watch "$tavik" --idle 300 || exit 1
    sleep 1
    wakeups "waiting" "$bg_pid"
  )
}
echo "KWin (ext-idle-notify), nested, tavik --idle 300, over $seconds s:"
nested desktop_kwin
echo "mutter (GNOME's idle monitor on the session bus), nested, tavik --idle 300, over $seconds s:"
nested mutter
inhibition
