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
here=$(dirname "$0")
# shellcheck source=tests/e2e-lib.sh
source "$here/../e2e-lib.sh"
command -v kwin_wayland >/dev/null || skip "no kwin_wayland (KDE's KWin) here"
command -v dbus-run-session >/dev/null || skip "no dbus-run-session here"
# shellcheck source=tests/wayland/compositors.sh
source "$here/compositors.sh"
on_cleanup compositors_cleanup
trap e2e_cleanup EXIT
fail_context="KWin at scale $scale"

# The nested KWin's output, in its own coordinates; its window on the Xvfb is this at the scale.
size=1024x768
device_size=$(scaled "$size" "$scale")

tavik=$(user_copy "$TAVIK")
start_virtual_display "$(( ${device_size%x*} + 64 ))x$(( ${device_size#*x} + 64 ))" "$work" || fail "no Xvfb"

# rings: the sizes of the whole rings that KWin's window shows now, largest first.
rings() {
  import -window root -crop "$device_size+0+0" -depth 8 ppm:- 2>/dev/null |
    python3 "$here/ring_sizes.py"
}

start_kwin "$size" "$scale"
as_user_bg saver "$tavik" || fail "the saver did not start"
# The bubbles start in the designed layout, many behind others; within some seconds of rising
# a large one and a small one stand clear.
sizes=""
for _ in $(seq 40); do
  process_running "$bg_pid" || fail "the saver ended: $(tail -n 5 "$work/saver.log")"
  sizes=$(rings | sort -n | uniq | tr '\n' ' ')
  largest=$(echo "$sizes" | awk '{ print $NF }')
  [ "$largest" = 69 ] && [[ " $sizes" == *" 49 "* ]] && break
  sleep 0.25
done
echo "whole rings at scale $scale, device pixels across: $sizes"
[ "$largest" = 69 ] || fail "the largest whole ring is ${largest:-none} pixels across, not 69"
[[ " $sizes" == *" 49 "* ]] || fail "no small ring 49 pixels across among: $sizes"
