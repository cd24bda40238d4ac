# A virtual X display of its own for one test. Source it, then call start_virtual_display
# WIDTHxHEIGHT WORKDIR: it starts Xvfb on a free display number (Xvfb picks it and tells us
# through -displayfd, so tests running in parallel never race for one), exports DISPLAY and
# sets xvfb_pid. stop_virtual_display ends it.

xvfb_pid=""

start_virtual_display() {
  local size=$1 work=$2 number=""
  mkfifo "$work/display"
  Xvfb -displayfd 7 -screen 0 "${size}x24" -nolisten tcp -noreset \
    7>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 20 number <"$work/display" || true
  if [ -z "$number" ]; then
    echo "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")" >&2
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
