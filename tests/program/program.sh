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

# ARGS and the mistake the saver names for them: it says so on one line of stderr, with where
# to get help, prints nothing on stdout and ends with status 2, whatever the display would do.
mistake_cases=(
  "-x|unknown option \"-x\""
  "-help|unknown option \"-help\""
  "--roots|unknown option \"--roots\""
  "-|unknown option \"-\""
  "--|unknown option \"--\""
  "foo|unexpected argument \"foo\""
  "-root foo|unexpected argument \"foo\""
  "-x foo -root|unknown option \"-x\""
  "--window-id|--window-id needs the id of a window"
  "-root -window-id|-window-id needs the id of a window"
)

# expect_mistake SAID OUT ERR STATUS
expect_mistake() {
  local said=$1 out=$2 err=$3 status=$4
  [ "$status" -eq 2 ] || fail "status $status"
  [ ! -s "$out" ] || fail "it printed: $(head -c 200 "$out")"
  [ "$(cat "$err")" = "tavik: $said; \"tavik --help\" lists the options" ] ||
    fail "it said: $(head -c 300 "$err")"
}

# each_case CHECK TABLE COMMAND...: for each "ARGS|WANT" of the array TABLE, runs the command
# with ARGS split into arguments, and then CHECK WANT OUT ERR STATUS.
each_case() {
  local check=$1 table="$2[@]" entry args status
  shift 2
  for entry in "${!table}"; do
    args=${entry%%|*}
    fail_context="tavik $args"
    # shellcheck disable=SC2086  # the arguments of the case, split
    "$@" $args >"$work/out" 2>"$work/err"
    status=$?
    "$check" "${entry#*|}" "$work/out" "$work/err" "$status"
  done
}

# answers_through COMMAND...: runs the saver (the command, with the arguments of each case
# added) and checks each answer, and each mistake.
answers_through() {
  each_case expect_answer option_cases "$@"
  each_case expect_mistake mistake_cases "$@"
  # Arguments that the table cannot split out: an empty one, and one that would fill a screen
  # or work on the terminal, named short and escaped.
  local long
  long=$(printf 'x%.0s' {1..100000})
  fail_context="tavik ''"
  "$@" "" >"$work/out" 2>"$work/err"
  expect_mistake 'unexpected argument ""' "$work/out" "$work/err" "$?"
  fail_context="tavik x*100000"
  "$@" "$long" >"$work/out" 2>"$work/err"
  expect_mistake "unexpected argument \"${long:0:48}...${long:0:48}\"" "$work/out" "$work/err" "$?"
  fail_context="tavik with escapes"
  "$@" $'-\e[2J"\\\n' >"$work/out" 2>"$work/err"
  expect_mistake 'unknown option "-\x1B[2J\"\\\x0A"' "$work/out" "$work/err" "$?"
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

free_x_number() {
  local number
  for number in $(seq $(( 40000 + RANDOM % 9000 )) 50000); do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
  done
  echo "$number"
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

# The saver, as the test user in sway; saver_pid is the job around it (its status), saver_real
# the saver itself (for signals).
start_wayland_saver() {
  as_user_bg saver "$tavik" || fail "the saver did not start"
  saver_pid=$bg_job
  saver_real=$bg_pid
  cp /dev/null "$work/saver.log" 2>/dev/null
}

sway_covered() {
  wl_user grim -o HEADLESS-1 "$work/shot.png" 2>/dev/null &&
    [ "$(colour_counts "$work/shot.png" | awk 'NR == 1 {print $2}')" = "#000080" ]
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
