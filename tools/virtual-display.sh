# Sourced by the scripts that run tavik without a real display.
# start_virtual_display WxH DIR: starts Xvfb on a free display number (the server picks it, so
# several can run side by side), exports DISPLAY and sets xvfb_pid. Its log goes to DIR.
start_virtual_display() {
  local size=$1 dir=$2
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 500); do
    [ -s "$dir/display" ] && break
    sleep 0.01
  done
  if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$dir/display")"
}
