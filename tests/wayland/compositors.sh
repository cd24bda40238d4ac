# shellcheck shell=bash
# shellcheck disable=SC2154  # patience_s comes from tests/e2e-lib.sh, which the caller sources first
# Sourced by the Wayland tests, the tests of the program and of the idle daemons that run on
# Wayland, and tools/measure-wayland.sh, after tests/e2e-lib.sh: real compositors, headless or
# nested in an X display, run as the unprivileged test user (tests/unprivileged.sh) with a
# runtime directory, and so a socket, of their own, so that tests can run side by side. Every
# process started here is ended by its id in compositors_cleanup, which the caller's EXIT trap
# runs, pass or fail.
# shellcheck source=tests/unprivileged.sh
source "$(dirname "${BASH_SOURCE[0]}")/../unprivileged.sh"

work=$(user_dir)
runtime_dir=$(as_user sh -c 'echo "$XDG_RUNTIME_DIR"')
# What was started as the user, read from the pid files, and the jobs around each (a subshell
# and runuser), as PID:START (process_start), for the cleanup to tell them from later processes.
started_pids=()
started_jobs=()

# as_user_bg NAME COMMAND...: starts COMMAND as the user in the background with the Wayland
# variables, its output in $work/NAME.out and its stderr in $work/NAME.log, and sets bg_pid to the command's own id (not
# the id of the runuser around it); bg_job is the job to wait for, whose status is the command's.
as_user_bg() {
  local name=$1
  shift
  rm -f "$work/$name.pid"
  AS_USER_KEEP="WAYLAND_DISPLAY SWAYSOCK WLR_BACKENDS WLR_RENDERER WLR_LIBINPUT_NO_DEVICES ${KEEP_MORE:-}" \
    as_user sh -c 'echo $$ >"$0"; exec "$@"' "$work/$name.pid" "$@" \
    >"$work/$name.out" 2>"$work/$name.log" &
  bg_job=$!
  local start
  start=$(process_start "$bg_job") && started_jobs+=("$bg_job:$start")
  wait_until "$patience_s" test -s "$work/$name.pid"
  bg_pid=$(cat "$work/$name.pid" 2>/dev/null)
  [ -n "$bg_pid" ] || return 1
  start=$(process_start "$bg_pid") && started_pids+=("$bg_pid:$start")
  return 0
}

# start_wayland_saver: the saver as the user, from tavik (a copy of it that the user can run,
# which the caller sets), its stderr in $work/saver.log; saver_pid is the job around it, whose
# status is the saver's (expect_end), and saver_real the saver itself, for signals.
start_wayland_saver() {
  as_user_bg saver "${tavik:?}" || fail "the saver did not start"
  # shellcheck disable=SC2034  # the tests read them
  saver_pid=$bg_job
  # shellcheck disable=SC2034
  saver_real=$bg_pid
}

wl_user() {
  AS_USER_KEEP="WAYLAND_DISPLAY SWAYSOCK" as_user "$@"
}

# answers SOCKET: whether the compositor listening on SOCKET answers a client within 5 s. A
# compositor makes its socket before it serves it, and one still reading its plugins from a
# stalling disk can take longer than the saver waits for a display at its start.
answers() {
  WAYLAND_DISPLAY=$1 wl_user timeout 5 weston-info >/dev/null 2>&1
}

# start_sway WxH: headless sway with one output of that size, HEADLESS-1; sets sway_pid.
start_sway() {
  # A sway started with SWAYSOCK set listens there, and this one is to be found by its own id.
  unset WAYLAND_DISPLAY SWAYSOCK
  cat >"$work/sway.config" <<CONFIG
output HEADLESS-1 resolution $1 position 0 0
xwayland disable
CONFIG
  chmod a+r "$work/sway.config"
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    as_user_bg sway sway -c "$work/sway.config" || return 1
  sway_pid=$bg_pid
  socket="" ipc=""
  wait_until "$patience_s" sway_ready
  if [ -z "$socket" ] || [ -z "$ipc" ] || ! process_running "$sway_pid"; then
    echo "sway did not start: $(tail -n 5 "$work/sway.log")" >&2
    return 1
  fi
  export WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc
}

# Whether the sway just started answers on its sockets, which it sets socket and ipc to; true
# also once it has ended, for the caller to tell.
sway_ready() {
  local path
  process_running "$sway_pid" || return 0
  socket=""
  for path in "$runtime_dir"/wayland-[0-9]*; do
    [ -S "$path" ] && { socket=${path##*/}; break; }  # not its lock file
  done
  ipc=$(ls "$runtime_dir"/sway-ipc.*."$sway_pid".sock 2>/dev/null | head -n 1)
  [ -n "$socket" ] && [ -n "$ipc" ] &&
    WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc wl_user swaymsg -t get_outputs >/dev/null 2>&1
}

# add_output WxH X: a further headless output at x = X; prints its name.
add_output() {
  local before after name
  before=$(wl_user swaymsg -t get_outputs -r | grep -o '"name": "[^"]*"' | sort)
  wl_user swaymsg create_output >/dev/null || return 1
  after=$(wl_user swaymsg -t get_outputs -r | grep -o '"name": "[^"]*"' | sort)
  name=$(comm -13 <(echo "$before") <(echo "$after") | sed 's/.*: "\(.*\)"/\1/' | head -n 1)
  [ -n "$name" ] || return 1
  wl_user swaymsg output "$name" resolution "$1" position "$2" 0 >/dev/null || return 1
  echo "$name"
}

# The seat of a headless compositor has no pointer until a device gives it one.
start_pointer_device() {
  as_user_bg pointer "$WL_POINTER_DEVICE" || return 1
  wait_until "$patience_s" grep -q ready "$work/pointer.out" && return 0
  echo "no virtual pointer: $(cat "$work/pointer.log")" >&2
  return 1
}

# And no keyboard: a virtual keyboard held for the whole test gives it one, so that the saver
# has its keyboard before the keys that a test types come.
start_keyboard_device() {
  local before
  before=$(keyboard_count)
  as_user_bg keyboard wtype -s 600000 || return 1
  wait_until "$patience_s" keyboards_more_than "$before"
}

# How many keyboards the seat has (virtual ones: a headless seat has no other).
keyboard_count() {
  wl_user swaymsg -t get_inputs 2>/dev/null | grep -c '"type": "keyboard"'
}
keyboards_more_than() { (( $(keyboard_count) > $1 )); }

# stop_user_process PID: stops a process started with as_user_bg; continue_process (tests/
# e2e-lib.sh) continues it and the runuser around it.
stop_user_process() { kill -STOP "$1"; }

# stop_session PID_FILE SESSION: ends the compositor whose id is in PID_FILE, which ends
# dbus-run-session (SESSION) and, with it, the session's bus; waits until all three are gone.
# dbus-run-session itself must not be signalled first: it would leave its bus running. A
# compositor that ignores SIGTERM is killed, and so is what still runs of the session after it.
stop_session() {
  local compositor children process
  compositor=$(cat "$1" 2>/dev/null)
  children=$(pgrep -P "$2")
  if [ -n "$compositor" ]; then
    kill -TERM "$compositor" 2>/dev/null
    wait_until 10 process_gone "$compositor" || kill -KILL "$compositor" 2>/dev/null
  fi
  for process in "$2" $children; do
    wait_until 10 process_gone "$process" && continue
    kill -KILL "$process" 2>/dev/null
    wait_until 10 process_gone "$process"
  done
  # dbus-run-session ends without waiting for its bus, which init then reaps: until it has,
  # the bus is still listed, as a defunct process.
  for process in $children; do
    for _ in $(seq 100); do [ -e "/proc/$process" ] || break; sleep 0.05; done
  done
  return 0
}

# start_nested NAME SOCKET WxH COMMAND...: on the X display, the compositor COMMAND in a session
# bus of its own, listening on SOCKET; waits until the socket is there and the compositor's
# window is shown at WxH at the top left (its output, in device pixels), and sets
# WAYLAND_DISPLAY and host_window. The cleanup ends it (stop_session).
host_window=""
start_nested() {
  local name=$1 socket=$2 size=$3
  shift 3
  # shellcheck disable=SC2016  # the session's shell expands them
  KEEP_MORE="DISPLAY ${KEEP_MORE:-}" as_user_bg "$name" \
    dbus-run-session -- sh -c 'echo $$ >"$0"; exec "$@"' "$work/$name.real" "$@" ||
    fail "$name did not start"
  # Ended before the Xvfb, which e2e_cleanup stops last: KWin without its X display spins.
  on_cleanup stop_session "$work/$name.real" "$bg_pid"
  # A desktop's compositor reads some hundreds of MB of libraries as it starts: on a disk that
  # stalls, a start has taken over a minute, so it is given twice the usual patience.
  local limit_s=$(( 2 * patience_s ))
  local deadline=$(( $(now_ms) + limit_s * 1000 ))
  while (( $(now_ms) < deadline )); do
    process_running "$bg_pid" || break
    host_window=$(xwininfo -root -children 2>/dev/null | awk -v at="$size+0+0" 'index($0, at) { print $1; exit }')
    [ -n "$host_window" ] && [ -S "$runtime_dir/$socket" ] &&
      xwininfo -id "$host_window" 2>/dev/null | has_match IsViewable && break
    host_window=""
    sleep 0.1
  done
  if [ -z "$host_window" ]; then
    process_running "$bg_pid" || fail "$name ended before it showed its output: $(tail -n 5 "$work/$name.log")"
    fail "$name shows no output of $size in $limit_s s: $(tail -n 5 "$work/$name.log")"
  fi
  wait_until "$patience_s" answers "$socket" || fail "$name does not answer: $(tail -n 5 "$work/$name.log")"
  export WAYLAND_DISPLAY=$socket
  # The keyboard follows the focus on the Xvfb, and the pointer starts inside the output and
  # has moved there, so that the compositor knows where it is.
  xdotool windowfocus "$host_window" mousemove 500 380 sleep 0.2 mousemove 510 390 ||
    fail "no input for $name"
}

# scaled WxH SCALE: the size at that scale, rounded to whole pixels.
scaled() {
  awk -v size="$1" -v scale="$2" \
    'BEGIN { split(size, d, "x"); printf "%dx%d\n", d[1] * scale + 0.5, d[2] * scale + 0.5 }'
}

# start_kwin WxH [SCALE]: KWin nested on the X display (start_nested), its output WxH in its own
# coordinates at SCALE (1 unless told), its window that size at the scale. The installed
# kwin_wayland carries a file capability that a container may refuse to grant at exec
# ("Operation not permitted"); a copy carries none. KWin also needs a HOME it can write, which
# the test user has.
start_kwin() {
  local scale=${2:-1} kwin
  kwin=$(user_copy "$(command -v kwin_wayland)") || fail "no kwin_wayland"
  start_nested kwin tavik-kwin "$(scaled "$1" "$scale")" "$kwin" --x11-display "$DISPLAY" \
    --socket tavik-kwin --width "${1%x*}" --height "${1#*x}" --scale "$scale"
}

cursor() { wl_user swaymsg -- seat seat0 cursor "$@" >/dev/null; }

# shot OUTPUT FILE: that output's picture.
shot() {
  wl_user grim -o "$1" "$work/shot.png" && cp "$work/shot.png" "$2"
}

compositors_cleanup() {
  local entry
  end_processes "${started_pids[@]}"
  # And the jobs around them, which end as they do, so that none outlives the script. (Not with
  # wait, which would block for good on a job that is still there; bash reaps them itself.)
  for entry in "${started_jobs[@]}"; do
    wait_until 10 process_gone "${entry%:*}" "${entry#*:}"
  done
  user_cleanup
}
