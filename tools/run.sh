#!/usr/bin/env bash
# Builds tavik and runs it on the current X display. With no display it runs the saver in a
# virtual one (Xvfb) for a few seconds, saves a screenshot, and ends it with a key press.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/virtual-display.sh
source tools/virtual-display.sh

bash tools/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target tavik
saver=build/linux/tavik

if [ -n "${DISPLAY:-}" ]; then
  echo "tavik: running on $DISPLAY; any key, click or movement of the pointer ends it"
  exec "$saver"
fi

shot=$PWD/build/linux/tavik-screenshot.png
work=$(mktemp -d)
trap 'stop_virtual_display; rm -rf "$work"' EXIT

start_virtual_display 1024x768 "$work"

echo "No display here: running tavik for 3 seconds in a virtual one ($DISPLAY, 1024 x 768)"
"$saver" &
saver_pid=$!
sleep 3
import -window root "$shot"
xdotool key space
status=0
wait "$saver_pid" || status=$?
echo "tavik ended on a key press with status $status; screenshot: $shot"
exit "$status"
