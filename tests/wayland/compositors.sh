# shellcheck shell=bash
# shellcheck disable=SC2154  # patience_s comes from tests/e2e-lib.sh, which the caller sources first
# Sourced by the Wayland end-to-end tests and tools/measure-wayland.sh, after tests/e2e-lib.sh:
# real headless compositors, run as the unprivileged test user (tests/unprivileged.sh) with a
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

wl_user() {
  AS_USER_KEEP="WAYLAND_DISPLAY SWAYSOCK" as_user "$@"
}

# answers SOCKET: whether the compositor listening on SOCKET answers a client within 5 s. A
# compositor makes its socket before it serves it, and one still reading its plugins from a
# stalling disk can take longer than the saver waits for a display at its start.
answers() {
  WAYLAND_DISPLAY=$1 wl_user timeout 5 weston-info >/dev/null 2>&1
}

running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "$state" != Z ]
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
  if [ -z "$socket" ] || [ -z "$ipc" ] || ! running "$sway_pid"; then
    echo "sway did not start: $(tail -n 5 "$work/sway.log")" >&2
    return 1
  fi
  export WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc
}

# Whether the sway just started answers on its sockets, which it sets socket and ipc to; true
# also once it has ended, for the caller to tell.
sway_ready() {
  running "$sway_pid" || return 0
  socket=$(cd "$runtime_dir" 2>/dev/null && ls wayland-[0-9]* 2>/dev/null | grep -v lock | head -n 1)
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

# stop_user_process PID and continue_user_process PID: stop and continue a process started
# with as_user_bg. Its runuser stops itself as it sees its child stop (what a shell's job
# control expects of it), and only a SIGCONT of its own continues it: continued, it continues
# the child in turn. A runuser left stopped would never reap its child, nor end.
stop_user_process() { kill -STOP "$1"; }
continue_user_process() {
  local parent
  parent=$(awk '{print $4}' "/proc/$1/stat" 2>/dev/null)
  kill -CONT "$1" 2>/dev/null
  [ -n "$parent" ] && [ "$(cat "/proc/$parent/comm" 2>/dev/null)" = runuser ] && kill -CONT "$parent" 2>/dev/null
  return 0
}

cursor() { wl_user swaymsg -- seat seat0 cursor "$@" >/dev/null; }

# shot OUTPUT FILE: that output's picture.
shot() {
  wl_user grim -o "$1" "$work/shot.png" && cp "$work/shot.png" "$2"
}

compositors_cleanup() {
  local entry
  for entry in "${started_pids[@]}"; do
    same_process "${entry%:*}" "${entry#*:}" || continue
    continue_user_process "${entry%:*}"
    kill -TERM "${entry%:*}" 2>/dev/null
  done
  for entry in "${started_pids[@]}"; do
    wait_until 10 eval "! same_process ${entry%:*} ${entry#*:}" || kill -KILL "${entry%:*}" 2>/dev/null
  done
  # And the jobs around them, which end as they do, so that none outlives the script. (Not with
  # wait, which would block for good on a job that is still there; bash reaps them itself.)
  for entry in "${started_jobs[@]}"; do
    wait_until 10 eval "! same_process ${entry%:*} ${entry#*:}"
  done
  user_cleanup
}
