#!/usr/bin/env bash
# tavik on a nested KWin at a given output scale, on an Xvfb: each image pixel must be one device
# pixel at every scale, so the whole rings in KWin's window on the Xvfb are as wide as the
# images' rings, 69 pixels for the large bubble and 49 for the small one (tests/wayland/
# ring_sizes.py finds them), in their exact colour: not shrunk from a buffer of the next
# whole-number scale, nor blurred by a scaling of any kind. KWin, XWayland aside, runs as the
# unprivileged test user from a copy of its program (the installed one carries a file
# capability that exec refuses here).
# Usage: scale.sh SCALE. The environment names the program: TAVIK. Skipped (77) without KWin.
set -uo pipefail
: "${TAVIK:?}"
scale=${1:?a scale}
kwin_program=$(command -v kwin_wayland) || exit 77
command -v dbus-run-session >/dev/null || exit 77
here=$(dirname "$0")
# shellcheck source=tests/e2e-lib.sh
source "$here/../e2e-lib.sh"
# shellcheck source=tests/wayland/compositors.sh
source "$here/compositors.sh"
on_cleanup compositors_cleanup
trap e2e_cleanup EXIT
fail_context="KWin at scale $scale"

# The nested KWin's output, in its own coordinates; its window on the Xvfb is this at the scale.
width=1024
height=768
device_width=$(awk -v w="$width" -v s="$scale" 'BEGIN { printf "%d", w * s + 0.5 }')
device_height=$(awk -v h="$height" -v s="$scale" 'BEGIN { printf "%d", h * s + 0.5 }')

tavik=$(user_copy "$TAVIK")
kwin=$(user_copy "$kwin_program")
start_virtual_display "$((device_width + 64))x$((device_height + 64))" "$work" || fail "no Xvfb"

# start_kwin: KWin in a session bus of its own. The bus ends when KWin does, so the cleanup ends
# KWin, not the session around it, and waits for the session (stop_kwin).
start_kwin() {
  local socket=tavik-kwin
  KEEP_MORE=DISPLAY as_user_bg kwin dbus-run-session -- sh -c 'echo $$ >"$0"; exec "$@"' \
    "$work/kwin-itself.pid" "$kwin" --x11-display "$DISPLAY" --socket "$socket" \
    --width "$width" --height "$height" --scale "$scale" || fail "KWin did not start"
  session_pid=$bg_pid
  unset 'started_pids[-1]'
  wait_until "$patience_s" test -s "$work/kwin-itself.pid" || fail "KWin did not start: $(tail -n 5 "$work/kwin.log")"
  kwin_pid=$(cat "$work/kwin-itself.pid")
  wait_until "$patience_s" test -S "$runtime_dir/$socket" || fail "KWin made no socket: $(tail -n 5 "$work/kwin.log")"
  wait_until "$patience_s" answers "$socket" || fail "KWin does not answer: $(tail -n 5 "$work/kwin.log")"
  export WAYLAND_DISPLAY=$socket
}

session_pid=""
kwin_pid=""
stop_kwin() {
  [ -n "$kwin_pid" ] && kill -TERM "$kwin_pid" 2>/dev/null
  [ -n "$session_pid" ] || return 0
  for _ in $(seq 250); do running "$session_pid" || return 0; sleep 0.02; done
  [ -n "$kwin_pid" ] && kill -KILL "$kwin_pid" 2>/dev/null
  for _ in $(seq 250); do running "$session_pid" || return 0; sleep 0.02; done
  kill -TERM "$session_pid" 2>/dev/null
}
# Run before compositors_cleanup, which removes the user's folders.
on_cleanup stop_kwin

# rings: the sizes of the whole rings that KWin's window shows now, largest first.
rings() {
  import -window root -crop "${device_width}x${device_height}+0+0" -depth 8 ppm:- 2>/dev/null |
    python3 "$here/ring_sizes.py"
}

start_kwin
as_user_bg saver "$tavik" || fail "the saver did not start"
# The bubbles start in the designed layout, many behind others; within some seconds of rising
# a large one and a small one stand clear.
sizes=""
for _ in $(seq 40); do
  running "$bg_pid" || fail "the saver ended: $(tail -n 5 "$work/saver.log")"
  sizes=$(rings | sort -n | uniq | tr '\n' ' ')
  largest=$(echo "$sizes" | awk '{ print $NF }')
  [ "$largest" = 69 ] && [[ " $sizes" == *" 49 "* ]] && break
  sleep 0.25
done
echo "whole rings at scale $scale, device pixels across: $sizes"
[ "$largest" = 69 ] || fail "the largest whole ring is ${largest:-none} pixels across, not 69"
[[ " $sizes" == *" 49 "* ]] || fail "no small ring 49 pixels across among: $sizes"
