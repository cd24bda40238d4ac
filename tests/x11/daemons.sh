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
  wait_until "$patience_s" eval "xwininfo -root -children | has_match '\"Form1\"'"
  xwininfo -name Form1 | has_match "Width: 800" || fail "tavik does not cover the screen"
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

# A headless sway's output shows the saver, in a picture saved as FILE.
output_shows_saver() { why_not="no screenshot"; shot HEADLESS-1 "$1" && shows_saver "$1"; }
output_changed_after() {
  sleep "$1"
  shot HEADLESS-1 "$3" && pictures_differ "$2" "$3"
}

case_swayidle() {
  # The compositors' helpers run sway, and what talks to it, as the unprivileged user, and keep
  # their work in a folder that user can write: work is that folder from here on, and the one
  # e2e_begin made goes too.
  on_cleanup rm -rf -- "$work"
  # shellcheck source=tests/wayland/compositors.sh
  source "$here/../wayland/compositors.sh" || fail "no unprivileged user"
  on_cleanup compositors_cleanup
  unset DISPLAY
  start_sway 800x600 || fail "no headless sway"
  saver=$(user_copy "$TAVIK")
  on_cleanup kill_programs "$saver"

  # A headless seat has no keyboard until a device comes: one held from here on gives tavik its
  # keyboard before the key below, which would be lost if its own device brought the keyboard.
  start_keyboard_device || fail "the seat has no keyboard"

  local start pid started_after
  start=$(now_ms)
  # tavik writes to swayidle's stderr, which goes to saver.log: a failure shows it.
  as_user_bg saver swayidle -w timeout 2 "$saver" || fail "swayidle did not start"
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
  wl_user wtype a || fail "wtype"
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
