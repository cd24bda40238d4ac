#!/usr/bin/env bash
# Runs a test program in a virtual X display of its own: in_virtual_display.sh WxH COMMAND...
set -uo pipefail
# shellcheck source=tools/virtual-display.sh
source "$(dirname "$0")/../../tools/virtual-display.sh"

size=$1
shift
work=$(mktemp -d)
trap 'stop_virtual_display; rm -rf "$work"' EXIT
start_virtual_display "$size" "$work" || exit 1
"$@"
