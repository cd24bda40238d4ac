#!/usr/bin/env bash
# tavik as a guest in a window it is given, the way XScreenSaver runs its display modes: with a
# stand-in host window (GUEST_HOST), on the root window, and under the real XScreenSaver.
# Usage: guest.sh CASE. The environment names the programs: TAVIK, GUEST_HOST, X11_PROBE.
set -uo pipefail
here=$(dirname "$0")
# shellcheck source=tests/e2e-lib.sh
source "$here/../e2e-lib.sh"
# shellcheck source=tests/x11/saver_checks.sh
source "$here/saver_checks.sh"

: "${TAVIK:?}" "${GUEST_HOST:?}" "${X11_PROBE:?}"
e2e_begin
host_pids=()

# Makes a host window of the geometry $1, in the visual $2 (guest_host's, default if none), and
# sets host_id to its id (decimal).
start_host() {
  # Each host writes to a file of its own: the earlier host's id, still in a shared file until
  # the new host's shell has truncated it, would be taken for the new one's.
  local out=$work/host.${#host_pids[@]}
  "$GUEST_HOST" "$1" "${2:-default}" >"$out" 2>"$out.err" &
  host_pids+=($!)
  on_cleanup kill -KILL "$!"
  host_id=""
  wait_until "$patience_s" host_window_made "$out" || fail "no host window: $(cat "$out.err")"
}
host_window_made() {
  host_id=$(head -n 1 "$1" 2>/dev/null)
  [ -n "$host_id" ]
}

# Starts the guest with XSCREENSAVER_WINDOW=$1 (empty: unset) and the arguments that follow.
start_guest() {
  local window=$1
  shift
  if [ -n "$window" ]; then
    start_saver env XSCREENSAVER_WINDOW="$window" "$TAVIK" "$@"
  else
    start_saver env -u XSCREENSAVER_WINDOW "$TAVIK" "$@"
  fi
  sleep 0.5
  saver_running || fail "the guest ended at once"
}

# Expects the guest to end (expect_end SINCE STATUS), saying nothing.
expect_guest_end() {
  expect_end "$@"
  [ -s "$work/saver.log" ] && fail "the guest said something"
  return 0
}

# Nothing of the full-screen saver: no window of its own, no grab, the pointer visible, and
# input is the host's business.
expect_only_a_guest() {
  local windows_before=$1 grab
  [ "$(window_count)" -eq "$windows_before" ] || fail "the guest made a window: $(xwininfo -root -tree)"
  ! xwininfo -root -tree | has_match '"Form1"' || fail "a window \"Form1\" is there"
  grab=$("$X11_PROBE" hold-grab 10) || fail "the guest holds a grab: $grab"
  xdotool mousemove 150 100
  [ "$("$X11_PROBE" cursor)" = visible ] || fail "the pointer is hidden"
  xdotool key a mousemove 160 120 click 1
  sleep 0.3
  saver_running || fail "the guest ended on input"
}

case_in_window() {
  start_display 800x600
  local form t windows
  # XScreenSaver writes the id in hexadecimal; a decimal one is as good.
  for form in decimal hex; do
    start_host 400x300+100+50
    windows=$(window_count)
    if [ "$form" = hex ]; then start_guest "$(printf '0x%x' "$host_id")" -root
    else start_guest "$host_id"; fi
    expect_bubbles_at 400x300+100+50 "$form id, in the window"
    screenshot "$work/outside.png"
    convert "$work/outside.png" -fill black -draw 'rectangle 100,50 499,349' "$work/outside.png"
    ! colour_counts "$work/outside.png" | has_match '#000080' || fail "$form id: navy outside the window"
    expect_only_a_guest "$windows"

    # A larger window: the saver starts again at the new size and covers all of it.
    xdotool windowsize "$host_id" 640 480
    expect_bubbles_at 640x480+100+50 "$form id, after the resize"

    t=$(now_ms)
    kill -TERM "$saver_pid"
    expect_guest_end "$t" $(( 128 + $(kill -l TERM) ))
    kill -KILL "${host_pids[-1]}"
    wait "${host_pids[-1]}" 2>/dev/null
  done
}

case_window_destroyed() {
  start_display 800x600
  start_host 400x300+0+0
  local below=$host_id below_pid=${host_pids[-1]}
  start_host 100x100+50+50
  local order t
  order=$(xwininfo -root -children | grep '^ *0x')
  start_guest "$below" -root
  sleep 1
  # The host's own windows stay above the guest's: the guest never raises the window.
  local now
  now=$(xwininfo -root -children | grep '^ *0x')
  [ "$now" = "$order" ] || fail "the stacking changed from: $order; to: $now"
  crop_shot "$work/above.png" 100x100+50+50
  [ "$(colour_counts "$work/above.png" | awk '{print $2}')" = "#000000" ] ||
    fail "the guest drew over the window above"
  t=$(now_ms)
  kill -KILL "$below_pid"
  expect_guest_end "$t" 0
  wait "$below_pid" 2>/dev/null
}

case_visuals() {
  # Another true-colour visual of the same depth takes the same pixels: the daemon's settings
  # preview is such a window. One with an alpha channel does not, and is refused.
  start_display 800x600
  local t status
  start_host 400x300+100+50 other-24
  start_guest "$host_id" -root
  expect_bubbles_at 400x300+100+50 "another 24-bit visual"
  t=$(now_ms)
  kill -TERM "$saver_pid"
  expect_guest_end "$t" $(( 128 + $(kill -l TERM) ))

  start_host 400x300+100+50 depth-32
  XSCREENSAVER_WINDOW=$host_id "$TAVIK" -root 2>"$work/saver.log"
  status=$?
  [ "$status" -eq 1 ] || fail "a 32-bit window: status $status"
  grep -qx "tavik: the window $(printf '0x%x' "$host_id") is not in a visual that tavik can draw in" \
    "$work/saver.log" || fail "a 32-bit window"
}

case_root() {
  start_display 640x480
  local arg t windows
  for arg in -root --root; do
    windows=$(window_count)
    start_guest "" "$arg"
    expect_bubbles_moving 1
    expect_only_a_guest "$windows"
    t=$(now_ms)
    kill -TERM "$saver_pid"
    expect_guest_end "$t" $(( 128 + $(kill -l TERM) ))
  done
}

case_server_stopped() {
  # XScreenSaver's SIGTERM must end the guest however the X server is, as it ends the saver.
  start_display 640x480
  local t
  start_guest "" -root
  sleep 1
  kill -STOP "$xvfb_pid"
  on_cleanup kill -CONT "$xvfb_pid"
  t=$(now_ms)
  kill -TERM "$saver_pid"
  expect_guest_end "$t" $(( 128 + $(kill -l TERM) ))
  kill -CONT "$xvfb_pid"
}

case_bad_window() {
  start_display 640x480
  local value status
  for value in junk 0 0x 0x0 12abc -5 " 42" 0x20000000 536870912 99999999999999999999999; do
    XSCREENSAVER_WINDOW=$value "$TAVIK" -root 2>"$work/saver.log"
    status=$?
    [ "$status" -eq 1 ] || fail "XSCREENSAVER_WINDOW='$value': status $status"
    grep -qx "tavik: XSCREENSAVER_WINDOW is not a window id: \"$value\"" "$work/saver.log" ||
      fail "XSCREENSAVER_WINDOW='$value'"
  done
  # A well-formed id that names no window.
  XSCREENSAVER_WINDOW=0x1ffffff0 "$TAVIK" 2>"$work/saver.log"
  status=$?
  [ "$status" -eq 1 ] || fail "no such window: status $status"
  grep -qx "tavik: there is no window 0x1ffffff0 to draw in" "$work/saver.log" ||
    fail "no such window"
}

# Starts XScreenSaver as the unprivileged user, set up the way a user gets only tavik, with a
# copy of tavik (xscreensaver_tavik) that user can run.
start_xscreensaver() {
  # shellcheck source=tests/unprivileged.sh
  source "$here/../unprivileged.sh" || fail "no unprivileged user"
  start_display 1024x768
  on_cleanup user_cleanup
  xscreensaver_tavik=$(user_copy "$TAVIK")
  on_cleanup kill_programs "$xscreensaver_tavik"
  local pids
  pids=$(user_dir)
  daemon_pid_file=$pids/daemon.pid
  settings_pid_file=$pids/settings.pid
  on_cleanup kill_pid_file "$daemon_pid_file"
  on_cleanup kill_pid_file "$settings_pid_file"
  # What a user writes in ~/.xscreensaver; the timeout is long, so that only -activate blanks
  # the screen.
  as_user sh -c "cat > \"\$HOME/.xscreensaver\"" <<EOC
timeout: 0:30:00
lock: False
splash: False
fade: False
unfade: False
mode: one
selected: 0
programs: $xscreensaver_tavik -root
EOC
  AS_USER_KEEP=DISPLAY as_user sh -c "echo \$\$ > '$daemon_pid_file'; exec xscreensaver -no-splash -verbose" \
    >"$work/xscreensaver.log" 2>&1 &
  wait_until "$patience_s" xscreensaver_answers ||
    fail "XScreenSaver did not start: $(tail -n 5 "$work/xscreensaver.log")"
}

xscreensaver_answers() { AS_USER_KEEP=DISPLAY as_user xscreensaver-command -time >/dev/null 2>&1; }

case_xscreensaver() {
  start_xscreensaver
  AS_USER_KEEP=DISPLAY as_user xscreensaver-command -activate >/dev/null || fail "no -activate"
  local pid
  pid=$(wait_program "$xscreensaver_tavik" "$patience_s") || fail "XScreenSaver did not start tavik: $(tail -n 5 "$work/xscreensaver.log")"
  sleep 0.5
  expect_bubbles_moving 1
  ! xwininfo -root -tree | has_match '"Form1"' || fail "tavik made a window of its own"

  local t elapsed
  t=$(now_ms)
  AS_USER_KEEP=DISPLAY as_user xscreensaver-command -deactivate >/dev/null || fail "no -deactivate"
  wait_gone "$pid" || fail "tavik still runs $patience_s s after -deactivate"
  elapsed=$(( $(now_ms) - t ))
  echo "  tavik ended $elapsed ms after -deactivate"
}

case_xscreensaver_preview() {
  # The settings show the selected mode in a small preview window of their own, handing its id
  # to tavik the same way.
  start_xscreensaver
  AS_USER_KEEP=DISPLAY as_user sh -c "echo \$\$ > '$settings_pid_file'; exec xscreensaver-settings" \
    >"$work/settings.log" 2>&1 &
  local pid window
  pid=$(wait_program "$xscreensaver_tavik" "$patience_s") || fail "the settings show no preview of tavik: $(tail -n 3 "$work/settings.log")"
  window=$(saver_window_of "$pid")
  [ -n "$window" ] || fail "the preview's tavik has no XSCREENSAVER_WINDOW"
  sleep 0.5
  local area
  xwininfo -id "$window" >/dev/null || fail "no preview window $window"
  area=$(window_area "$window")
  echo "  the preview is window $window, $area"
  expect_bubbles_at "$area" "the settings' preview"

  local t elapsed
  t=$(now_ms)
  kill -TERM "$(cat "$settings_pid_file")"
  wait_gone "$pid" || fail "the preview's tavik still runs $patience_s s after the settings closed"
  elapsed=$(( $(now_ms) - t ))
  echo "  the preview's tavik ended $elapsed ms after the settings were closed"
}

case=${1:?a case}
case $case in
  in_window) case_in_window ;;
  window_destroyed) case_window_destroyed ;;
  visuals) case_visuals ;;
  root) case_root ;;
  server_stopped) case_server_stopped ;;
  bad_window) case_bad_window ;;
  xscreensaver) case_xscreensaver ;;
  xscreensaver_preview) case_xscreensaver_preview ;;
  *) fail "no case $case" ;;
esac
echo "ok: $case"
