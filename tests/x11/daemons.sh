#!/usr/bin/env bash
# The idle daemons start tavik, with the real daemons: xautolock in Xvfb, and swayidle in a
# headless sway. Each case waits for the daemon to start tavik once the session is idle, looks
# at the screen, checks that the daemon starts no second copy while tavik runs, and ends tavik
# with a key.
# Usage: daemons.sh CASE. The environment names TAVIK.
set -uo pipefail
here=$(dirname "$0")
# shellcheck source=tests/e2e-lib.sh
source "$here/../e2e-lib.sh"
# shellcheck source=tests/x11/saver_checks.sh
source "$here/saver_checks.sh"

: "${TAVIK:?}"
e2e_begin
saver=""  # the copy of tavik that the daemon runs

# Checks that the daemon, asked again or simply left to fire while tavik runs, leaves one copy.
expect_one_copy() {
  local copies
  copies=$(pids_of_program "$saver" | wc -l)
  [ "$copies" -eq 1 ] || fail "$copies copies of tavik run $1"
  echo "  one copy of tavik $1"
}

case_xautolock() {
  # One minute is xautolock's shortest time; systemd-logind, which xss-lock needs, is not
  # there to test with.
  start_display 800x600
  saver=$work/tavik
  cp "$TAVIK" "$saver"
  on_cleanup kill_programs "$saver"
  xdotool mousemove 400 300
  local start pid shown_after
  start=$(now_ms)
  # tavik writes to the daemon's output: a failure shows both (fail shows saver.log).
  xautolock -time 1 -locker "$saver" >"$work/saver.log" 2>&1 &
  on_cleanup stop_process "$!"
  pid=$(wait_program "$saver" $(( 60 + patience_s ))) ||
    fail "xautolock did not start tavik within $(( 60 + patience_s )) s"
  shown_after=$(( $(now_ms) - start ))
  echo "  xautolock started tavik $shown_after ms after the last input"
  (( shown_after >= 55000 )) || fail "tavik started $shown_after ms after the last input, before the minute"
  wait_until "$patience_s" eval "xwininfo -root -children | grep -q '\"Form1\"'"
  xwininfo -name Form1 | grep -q "Width: 800" || fail "tavik does not cover the screen"
  expect_bubbles_moving 1

  # Asked to start the locker now while it runs, xautolock starts no other.
  xautolock -locknow || fail "xautolock -locknow"
  sleep 2
  expect_one_copy "after xautolock -locknow"

  local elapsed
  xdotool key a
  elapsed=$(wait_gone "$pid") || fail "tavik still runs $patience_s s after the key"
  echo "  a key ended tavik in $elapsed ms"
  [ -z "$(pids_of_program "$saver")" ] || fail "a copy of tavik is left behind"
}

# Starts sway with a headless output of the size $1 as the unprivileged user, and sets
# WAYLAND_DISPLAY to its socket.
start_sway() {
  local config
  config=$(user_dir)/config
  printf 'output HEADLESS-1 resolution %s\nxwayland disable\n' "$1" >"$config"
  chmod 644 "$config"
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    AS_USER_KEEP="WLR_BACKENDS WLR_LIBINPUT_NO_DEVICES WLR_RENDERER" \
    as_user sh -c "echo \$\$ > '$pids/sway.pid'; exec sway -c '$config'" >"$work/sway.log" 2>&1 &
  on_cleanup kill_pid_file "$pids/sway.pid"
  local runtime socket=""
  runtime=$(as_user sh -c 'echo "$XDG_RUNTIME_DIR"')
  found_socket() {
    socket=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -n 1)
    [ -n "$socket" ]
  }
  wait_until "$patience_s" found_socket || fail "sway did not start: $(tail -n 5 "$work/sway.log")"
  export WAYLAND_DISPLAY=$socket
  export AS_USER_KEEP=WAYLAND_DISPLAY
}

# Where the programs started as the unprivileged user write their pids and pictures: they can
# write nowhere else.
pids=""

# Screenshots the whole Wayland output to $1 (grim runs as the user, in a directory of its).
wayland_shot() {
  as_user grim "$pids/shot.png" 2>/dev/null && mv "$pids/shot.png" "$1"
}
output_shows_saver() { why_not="no screenshot"; wayland_shot "$1" && shows_saver "$1"; }
output_changed_after() {
  sleep "$1"
  wayland_shot "$3" && pictures_differ "$2" "$3"
}

# Whether sway's seat has a keyboard (a virtual one: the headless seat has no other).
seat_has_keyboard() {
  local ipc
  ipc=$(ls "$(as_user sh -c 'echo "$XDG_RUNTIME_DIR"')"/sway-ipc.*.sock 2>/dev/null | head -n 1)
  [ -n "$ipc" ] && SWAYSOCK=$ipc AS_USER_KEEP="WAYLAND_DISPLAY SWAYSOCK" as_user swaymsg -t get_inputs 2>/dev/null |
    grep -q '"type": "keyboard"'
}

case_swayidle() {
  # shellcheck source=tests/unprivileged.sh
  source "$here/../unprivileged.sh" || fail "no unprivileged user"
  on_cleanup user_cleanup
  pids=$(user_dir)
  unset DISPLAY
  start_sway 800x600
  saver=$(user_copy "$TAVIK")
  on_cleanup kill_programs "$saver"

  # A headless seat has no keyboard until a device comes: one held from here on gives tavik its
  # keyboard before the key below, which would be lost if its own device brought the keyboard.
  as_user sh -c "echo \$\$ > '$pids/keyboard.pid'; exec wtype -s 600000" >/dev/null 2>&1 &
  on_cleanup kill_pid_file "$pids/keyboard.pid"
  wait_until "$patience_s" seat_has_keyboard || fail "the seat has no keyboard"

  local start pid started_after
  start=$(now_ms)
  as_user sh -c "echo \$\$ > '$pids/swayidle.pid'; exec swayidle -w timeout 2 '$saver'" \
    >"$work/saver.log" 2>&1 &
  on_cleanup kill_pid_file "$pids/swayidle.pid"
  pid=$(wait_program "$saver" $(( 2 + patience_s ))) || fail "swayidle did not start tavik"
  started_after=$(( $(now_ms) - start ))
  echo "  swayidle started tavik $started_after ms after it started watching"
  (( started_after >= 1500 )) || fail "tavik started after $started_after ms, before the timeout of 2 s"
  wait_until "$patience_s" output_shows_saver "$work/a.png" ||
    fail "the output: $(head -c 200 <<<"$why_not")"
  wait_until "$patience_s" output_changed_after 1 "$work/a.png" "$work/b.png" ||
    fail "the output did not change in $patience_s s"

  # Idle for twice the timeout more, with tavik running: swayidle -w waits for it.
  sleep 2
  expect_one_copy "after twice the timeout more"

  local elapsed
  as_user wtype a || fail "wtype"
  elapsed=$(wait_gone "$pid") || fail "tavik still runs $patience_s s after the key"
  echo "  a key ended tavik in $elapsed ms"
}

case=${1:?a case}
case $case in
  xautolock) case_xautolock ;;
  swayidle) case_swayidle ;;
  *) fail "no case $case" ;;
esac
echo "ok: $case"
