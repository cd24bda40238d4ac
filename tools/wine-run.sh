#!/usr/bin/env bash
# Runs a Windows console program under Wine: wine-run.sh PROGRAM.exe [ARGS...]
# The cross build's CMAKE_CROSSCOMPILING_EMULATOR. Each run has a fresh prefix in a temporary
# folder, removed afterwards with every Wine process of it, so CTest may run tests in parallel.
# The program's exit status is passed on; a run that outlives TAVIK_WINE_TIMEOUT seconds (300)
# is killed and fails.
#
# Without a display: the test programs open no window, and Wine without X falls back to its
# null driver instead of waiting. A caller that wants one sets TAVIK_WINE_DISPLAY to the X
# display to use, as tools/virtual-display.sh does when it runs a command.
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: wine-run.sh PROGRAM.exe [ARGS...]" >&2
  exit 2
fi

# shellcheck source=tools/wine-prefix.sh
source "$(dirname "$(readlink -f "$0")")/wine-prefix.sh"

prefix=$(tavik_wine_prefix_new) || { echo "wine-run: no Wine prefix" >&2; exit 1; }
export WINEPREFIX=$prefix
trap 'tavik_wine_prefix_drop "$prefix"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

unset WAYLAND_DISPLAY
if [ -n "${TAVIK_WINE_DISPLAY:-}" ]; then
  export DISPLAY=$TAVIK_WINE_DISPLAY
else
  unset DISPLAY
fi

timeout --kill-after=10 "${TAVIK_WINE_TIMEOUT:-300}" wine "$@" </dev/null
status=$?
if [ "$status" -eq 124 ]; then
  echo "wine-run: $1 did not finish within ${TAVIK_WINE_TIMEOUT:-300} s" >&2
elif [ "$status" -eq 53 ]; then
  # What Wine returns when the program could not be loaded, with its reason silenced.
  echo "wine-run: $1 may not have started (a DLL missing?); TAVIK_WINEDEBUG=err+module shows why" >&2
fi
exit "$status"
