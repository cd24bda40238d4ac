#!/usr/bin/env bash
# Runs a command with a virtual X display of its own, for Windows test programs that open
# windows: with_display.sh COMMAND [ARGS...]. The display is handed to tools/wine-run.sh.
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tools/virtual-display.sh
source "$here/../../tools/virtual-display.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavik-display.XXXXXX")
trap 'stop_virtual_display; rm -rf -- "$work"' EXIT
start_virtual_display 1024x768 "$work" || exit 1
TAVIK_WINE_DISPLAY=$DISPLAY "$@"
