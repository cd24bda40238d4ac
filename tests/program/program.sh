#!/usr/bin/env bash
# The tavik program as a whole, whichever display it runs on: the options it answers without a
# display, the signals that end it, the one saver per display, and displays that never answer.
# X11 cases run in an Xvfb of their own, Wayland ones in a headless sway run as the unprivileged
# test user. Usage: program.sh CASE. The environment names the programs: TAVIK, X11_HOSTILE.
set -uo pipefail
here=$(dirname "$0")
: "${TAVIK:?}" "${X11_HOSTILE:?}"
# shellcheck source=tests/e2e-lib.sh
source "$here/../e2e-lib.sh"
fail_context=${1:-}
e2e_begin

# Starts a headless sway as the test user; the saver then runs as that user too.
start_wayland() {
  # The compositors' helpers keep their work in a folder the test user can read, and set work
  # to it: the one e2e_begin made goes too.
  on_cleanup rm -rf -- "$work"
  # shellcheck source=tests/wayland/compositors.sh
  source "$here/../wayland/compositors.sh"
  on_cleanup compositors_cleanup
  tavik=$(user_copy "$TAVIK")
  start_sway 1024x768 || fail "no headless sway"
}

# ARGS and what the saver prints for them on stdout: the usage, or the version.
option_cases=(
  "--help|usage"
  "--version|version"
  "-root --version|version"
  "--version --help|version"
  "--help --version|usage"
  "unknown --help|usage"
)

# expect_answer KIND OUT ERR STATUS: the saver printed the usage or the version on stdout, nothing
# on stderr, and ended with status 0.
expect_answer() {
  local kind=$1 out=$2 err=$3 status=$4
  [ "$status" -eq 0 ] || fail "status $status"
  [ ! -s "$err" ] || fail "it said on stderr: $(cat "$err")"
  if [ "$kind" = version ]; then
    [ "$(cat "$out")" = "tavik 1.1.0" ] || fail "the version is: $(cat "$out")"
  else
    head -n 1 "$out" | grep -q "^Usage: tavik " || fail "no usage: $(head -n 3 "$out")"
    grep -q -- "--version" "$out" && grep -q -- "-root" "$out" || fail "the usage misses options"
  fi
}

# answers_through COMMAND...: runs the saver (the command, with the arguments of each case
# added) and checks each answer.
answers_through() {
  local entry args kind status
  for entry in "${option_cases[@]}"; do
    args=${entry%|*}
    kind=${entry#*|}
    fail_context="tavik $args"
    # shellcheck disable=SC2086  # the arguments of the case, split
    "$@" $args >"$work/out" 2>"$work/err"
    status=$?
    expect_answer "$kind" "$work/out" "$work/err" "$status"
  done
  fail_context=""
}

no_form1() {
  ! xwininfo -root -tree | grep -q '"Form1"' || fail "a window Form1 is there"
}

# A display that takes the connection and never answers: a saver that connected to it would not
# end (or not at once), so an answer proves it did not.
start_mute() {
  "$X11_HOSTILE" mute-socket "$1" >"$work/mute.$2" &
  on_cleanup stop_process "$!"
  on_cleanup rm -f "$1"
  wait_until "$patience_s" grep -q listening "$work/mute.$2" || fail "no mute socket at $1"
}

case_options_x11() {
  start_display 800x600
  answers_through timeout -s KILL 10 "$TAVIK"
  no_form1
  # The same where the display would hold a saver that connected to it for ever.
  local number
  number=$(free_x_number)
  start_mute "/tmp/.X11-unix/X$number" x
  DISPLAY=:$number answers_through timeout -s KILL 10 "$TAVIK"
  start_mute "$work/wayland-mute" wayland
  WAYLAND_DISPLAY=$work/wayland-mute answers_through timeout -s KILL 10 "$TAVIK"
}

case_options_sway() {
  start_wayland
  answers_through as_user env WAYLAND_DISPLAY="$WAYLAND_DISPLAY" timeout -s KILL 10 "$tavik"
  wl_user swaymsg -t get_tree >"$work/tree" || fail "no tree from sway"
  ! grep -q '"tavik"\|Form1' "$work/tree" || fail "sway shows a window of the saver"
}

# The signals that end a process by default, with the ones the saver ends on in good order
# first; each must end it with 128+n.
ending_signals=(HUP INT TERM ALRM PIPE USR1 USR2 VTALRM PROF)

case_signals_x11() {
  start_display 800x600
  local name t
  for name in "${ending_signals[@]}"; do
    fail_context="SIG$name"
    start_saver "$TAVIK"
    wait_for_window Form1
    t=$(now_ms)
    kill -"$name" "$saver_pid"
    expect_end "$t" $(( 128 + $(kill -l "$name") ))
    no_form1
  done
}

sway_covered() {
  wl_user grim -o HEADLESS-1 "$work/shot.png" 2>/dev/null &&
    shows_saver "$work/shot.png"
}
wait_sway_covered() {
  wait_until "$patience_s" sway_covered || fail "the saver does not cover the output"
}

case_signals_sway() {
  start_wayland
  local name t
  for name in "${ending_signals[@]}"; do
    fail_context="SIG$name"
    start_wayland_saver
    wait_sway_covered
    t=$(now_ms)
    kill -"$name" "$saver_real"
    expect_end "$t" $(( 128 + $(kill -l "$name") ))
  done
}

# A display that takes the connection and never answers: the saver gives up on it at the start,
# with status 1 and a message.
gives_up_on() {
  local t
  t=$(now_ms)
  start_saver "$TAVIK"
  expect_end "$t" 1
  [ "$(cat "$work/saver.log")" = "tavik: $1 does not answer; giving up" ] ||
    fail "the saver said: $(cat "$work/saver.log")"
}

case_mute_x11() {
  local number
  number=$(free_x_number)
  start_mute "/tmp/.X11-unix/X$number" x
  DISPLAY=:$number gives_up_on "the X display \":$number\""
}

case_mute_wayland() {
  start_mute "$work/wayland-mute" wayland
  WAYLAND_DISPLAY=$work/wayland-mute gives_up_on "the Wayland display \"$work/wayland-mute\""
}

# One saver per compositor: a second one ends at once with status 0 and says why, the first
# goes on; once the first has ended, however it ended, a saver runs again.
case_second_copy_sway() {
  start_wayland
  start_wayland_saver
  wait_sway_covered
  local first=$saver_pid first_real=$saver_real status t
  t=$(now_ms)
  as_user env WAYLAND_DISPLAY="$WAYLAND_DISPLAY" timeout -s KILL 10 "$tavik" 2>"$work/second"
  status=$?
  [ "$status" -eq 0 ] || fail "a second saver: status $status"
  local said="tavik: a saver already runs on the Wayland display \"$WAYLAND_DISPLAY\""
  [ "$(cat "$work/second")" = "$said" ] ||
    fail "a second saver said: $(cat "$work/second")"
  saver_pid=$first
  saver_running || fail "the first saver ended"
  kill -TERM "$first_real"
  expect_end "$(now_ms)" 143
  start_wayland_saver
  wait_sway_covered
  kill -KILL "$saver_real"
  expect_end "$(now_ms)" 137
  start_wayland_saver
  wait_sway_covered
  kill -TERM "$saver_real"
  expect_end "$(now_ms)" 143
}

case=${1:?a case}
declare -F "case_$case" >/dev/null || fail "no case $case"
"case_$case"
echo "ok: $case"
