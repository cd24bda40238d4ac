# Sourced by the scripts and tests that run a saver without a real display.
# start_virtual_display WIDTHxHEIGHT DIR: starts Xvfb on a free display number (Xvfb picks it
# and tells us through -displayfd, so several can run side by side and never race for one),
# exports DISPLAY and sets xvfb_pid. Its log goes to DIR. stop_virtual_display ends it.

xvfb_pid=""

start_virtual_display() {
  local size=$1 dir=$2 number=""
  mkfifo "$dir/display"
  Xvfb -displayfd 7 -screen 0 "${size}x24" -nolisten tcp -noreset \
    7>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 20 number <"$dir/display" || true
  if [ -z "$number" ]; then
    echo "Xvfb did not start: $(tail -n 3 "$dir/xvfb.log")" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

stop_virtual_display() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  fi
  return 0
}
