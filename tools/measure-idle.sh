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
# Usage: tools/measure-idle.sh [seconds]. It builds the linux preset, or uses the configured
# build directory that TAVIK_BUILD names.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
seconds=${1:-20}

# shellcheck source=tools/measure-lib.sh
source tools/measure-lib.sh
measure_build tavik x11_probe || exit 1
saver=$(realpath "$build/tavik")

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

# nested kwin|mutter: the watch's wake-ups in that desktop's compositor, nested in an Xvfb, in a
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
nested kwin
echo "mutter (GNOME's idle monitor on the session bus), nested, tavik --idle 300, over $seconds s:"
nested mutter
