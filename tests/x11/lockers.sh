#!/usr/bin/env bash
# A locker always locks on X11, with the real i3lock and xsecurelock, each started while a
# full-screen tavik shows and while a showing of tavik --idle does. The saver gives way at once
# (the full-screen one ends with status 0; the watch's showing ends and the watch waits on), the
# locker still runs a few seconds later (it holds the keyboard and the pointer: locked), the
# screen shows the locker's picture and no bubble, and the keys typed meanwhile reach neither
# the saver nor the window that was under it. A showing that the watch starts while the locker
# runs never covers it.
# Usage: lockers.sh CASE: i3lock_full, i3lock_idle, xsecurelock_full, xsecurelock_idle. The
# environment names TAVIK, X11_PROBE and X11_HOSTILE.
set -uo pipefail
here=$(dirname "$0")
# shellcheck source=tests/e2e-lib.sh
source "$here/../e2e-lib.sh"
# shellcheck source=tests/unprivileged.sh
source "$here/../unprivileged.sh" || exit 1

: "${TAVIK:?}" "${X11_PROBE:?}" "${X11_HOSTILE:?}"
fail_context=${1:-}
e2e_begin
on_cleanup user_cleanup

# The lockers' own settings: xsecurelock with no compositing (Xvfb has the extension but no
# manager to draw), and its blank saver.
export XSECURELOCK_NO_COMPOSITE=1

# start_locker COMMAND...: the locker, as the unprivileged user (xsecurelock refuses root, and
# both want a home of their own); sets locker_pid and locker_start.
start_locker() {
  AS_USER_KEEP="DISPLAY XAUTHORITY XSECURELOCK_NO_COMPOSITE" \
    start_user_program "$work/locker.log" "$@"
  wait_until "$patience_s" pid_file_process "$user_pid_file" >/dev/null ||
    fail "$1 did not start: $(cat "$work/locker.log")"
  locker_pid=$(pid_file_process "$user_pid_file")
  locker_start=$(process_start "$locker_pid")
}

locker_running() { same_process "$locker_pid" "$locker_start"; }

# locker_shown COLOUR [OTHER]: a screenshot is mostly the locker's colour, with nothing of the
# saver (navy, cyan), nor OTHER (the white of the window under it, before any key brought up
# the locker's prompt).
locker_shown() {
  local counts
  screenshot "$work/screen.png"
  counts=$(colour_counts "$work/screen.png")
  [ "$(awk 'NR == 1 { print $2 }' <<<"$counts")" = "$1" ] &&
    ! grep -q -e ' #000080$' -e ' #00FFFF$' ${2:+-e " $2\$"} <<<"$counts"
}

# lock LOCKER COLOUR MODE COMMAND...: the case. MODE is full (tavik) or idle (tavik --idle 1);
# COLOUR is what the locked screen shows.
lock() {
  local locker=$1 colour=$2 mode=$3 showing="" t
  shift 3
  start_x_server Xvfb -screen 0 800x600x24
  # The window the user was typing into, under the saver.
  "$X11_HOSTILE" witness >"$work/witness" &
  local witness=$!
  on_cleanup stop_process "$witness"
  wait_until "$patience_s" grep -q '^witness' "$work/witness" || fail "no window to type into"
  xdotool mousemove 400 300

  if [ "$mode" = full ]; then
    start_saver "$TAVIK"
  else
    start_saver "$TAVIK" --idle 1
  fi
  wait_shown
  if [ "$mode" = idle ]; then
    showing=$(pgrep -P "$saver_pid") || fail "no showing of the watch"
  fi
  t=$(now_ms)
  start_locker "$@"

  if [ "$mode" = full ]; then
    expect_end "$t" 0
  else
    wait_until "$patience_s" process_gone "$showing" || fail "the showing still runs"
    echo "  the showing ended in $(( $(now_ms) - t )) ms"
    saver_running || fail "the watch ended"
  fi
  [ ! -s "$work/saver.log" ] || fail "the saver said: $(cat "$work/saver.log")"

  sleep 3
  locker_running || fail "$locker ended: $(cat "$work/locker.log")"
  local grabs
  grabs=$("$X11_PROBE" hold-grab 0)
  [ "$grabs" = "keyboard refused, pointer refused" ] || fail "$locker does not hold the input: $grabs"
  echo "  $locker runs 3 s after it started, holding the keyboard and the pointer"
  wait_until "$patience_s" locker_shown "$colour" "#FFFFFF" ||
    fail "the screen shows $(colour_counts "$work/screen.png" | head -n 4 | tr '\n' ' ')"
  echo "  the screen shows $(colour_counts "$work/screen.png" | head -n 2 | tr '\n' ' ')"

  # Typed and clicked at the locked screen: the locker's, no other window's.
  xdotool type --delay 50 abc
  xdotool click 1
  if [ "$mode" = idle ]; then
    # Idle again, the watch starts a showing, which finds the locker holding the input and
    # never covers it.
    wait_until "$patience_s" grep -q "not showing" "$work/saver.log" ||
      fail "no showing came while the locker ran"
    sed 's/^/  the next showing: /' "$work/saver.log"
    grep -qx "tavik: another client holds the keyboard and the pointer (a locker, or a menu); not showing" \
      "$work/saver.log" || fail "the next showing said: $(cat "$work/saver.log")"
    locker_shown "$colour" || fail "the next showing covered $locker: $(colour_counts "$work/screen.png" | head -n 4 | tr "\n" " ")"
  fi
  stop_process "$witness"
  grep -qx "keys 0 buttons 0" "$work/witness" ||
    fail "the window under the saver got input: $(cat "$work/witness")"
  locker_running || fail "$locker ended: $(cat "$work/locker.log")"

  end_processes "$locker_pid:$locker_start"
  if [ "$mode" = idle ]; then
    kill -TERM "$saver_pid"
    expect_end "$(now_ms)" $(( 128 + $(kill -l TERM) ))
  fi
}

case ${1:?a case} in
  i3lock_full) lock i3lock "#00FF00" full i3lock -n -c 00ff00 ;;
  i3lock_idle) lock i3lock "#00FF00" idle i3lock -n -c 00ff00 ;;
  xsecurelock_full) lock xsecurelock "#000000" full xsecurelock ;;
  xsecurelock_idle) lock xsecurelock "#000000" idle xsecurelock ;;
  *) fail "no case $1" ;;
esac
echo "ok: $1"
