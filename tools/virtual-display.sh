# shellcheck shell=bash
# The virtual X display (Xvfb) of the scripts and tests that run a saver without a real display.
#
# Sourced, it defines:
#   start_virtual_display WIDTHxHEIGHT DIR  starts Xvfb with one 24-bit screen of that size
#       (run_x_server), and sets xvfb_pid.
#   run_x_server DIR PROGRAM [ARGS...]  starts an X server (Xvfb, Xephyr) with those screens and
#       options on a free display number (the server picks it and tells us through -displayfd,
#       so several can run side by side and never race for one), exports DISPLAY and sets
#       server_pid; fails when the server has not told its number within a minute. Its log goes
#       to DIR/PROGRAM.log.
#   stop_virtual_display [SIGNAL]  ends it (with SIGTERM unless told) and waits until it is gone;
#       it does nothing when no display runs, so it may stand in any cleanup.
#   stop_x_server PID [SIGNAL]  the same for any X server the caller started, by its id; the
#       socket that a server killed (SIGKILL) leaves behind goes with it.
#
# Run, it gives a command a display of its own for as long as the command runs:
#   virtual-display.sh WIDTHxHEIGHT COMMAND [ARGS...]
# The display is also handed on as TAVIK_WINE_DISPLAY, which tools/wine-run.sh uses for Windows
# test programs that open windows (it runs every other program without one).

# Sourced a second time (by a script that sources two users of it), it keeps the display it has.
xvfb_pid=${xvfb_pid:-}
server_pid=${server_pid:-}

start_virtual_display() {
  local started=0
  run_x_server "$2" Xvfb -screen 0 "${1}x24" || started=$?
  xvfb_pid=$server_pid
  if (( started != 0 )); then
    echo "Xvfb did not start: $(tail -n 3 "$2/Xvfb.log")" >&2
    return 1
  fi
}

run_x_server() {
  local dir=$1 program=$2 number=""
  server_pid=""
  rm -f "$dir/displayfd"
  mkfifo "$dir/displayfd" || return 1
  "$program" -displayfd 7 "${@:3}" -nolisten tcp -noreset 7>"$dir/displayfd" >"$dir/$program.log" 2>&1 &
  server_pid=$!
  # A quiet machine starts one in 50 ms; one whose disk stalls has taken 20 s.
  read -r -t "${patience_s:-60}" number <"$dir/displayfd" || true
  [ -n "$number" ] || return 1
  export DISPLAY=":$number"
  # tavik prefers Wayland where a compositor is named; what runs here is for this display.
  unset WAYLAND_DISPLAY WAYLAND_SOCKET
}

stop_virtual_display() {
  if [ -n "$xvfb_pid" ]; then
    stop_x_server "$xvfb_pid" "${1:-TERM}"
    xvfb_pid=""
  fi
  return 0
}

stop_x_server() {
  local pid=$1 sockets path
  # A server killed (SIGKILL) leaves its socket file; the next server on that number replaces
  # it, but until then it is litter. The server's sockets are known only while it runs.
  sockets=$(x_server_sockets "$pid")
  # Either may fail (the server already gone, or its status that of a signal); neither may
  # end a caller that runs with set -e.
  kill -"${2:-TERM}" "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for path in $sockets; do
    # Another server may have taken the number since: a socket someone listens on stays.
    awk -v path="$path" '$8 == path { found = 1 } END { exit !found }' /proc/net/unix ||
      rm -f -- "$path"
  done
  return 0
}

# x_server_sockets PID: the sockets in /tmp/.X11-unix that the process has open.
x_server_sockets() {
  local inodes
  inodes=$(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
  [ -n "$inodes" ] || return 0
  awk -v inodes="$inodes" '
    BEGIN { n = split(inodes, list, "\n"); for (i = 1; i <= n; i++) ours[list[i]] = 1 }
    ($7 in ours) && $8 ~ /^\/tmp\/\.X11-unix\/X[0-9]+$/ { print $8 }' /proc/net/unix | sort -u
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  if [ $# -lt 2 ]; then
    echo "usage: virtual-display.sh WIDTHxHEIGHT COMMAND [ARGS...]" >&2
    exit 2
  fi
  size=$1
  shift
  display_dir=$(mktemp -d "${TMPDIR:-/tmp}/tavik-display.XXXXXX")
  trap 'stop_virtual_display; rm -rf -- "$display_dir"' EXIT
  start_virtual_display "$size" "$display_dir" || exit 1
  TAVIK_WINE_DISPLAY=$DISPLAY "$@"
fi
