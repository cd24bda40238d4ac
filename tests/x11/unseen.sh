#!/usr/bin/env bash
# While nobody can see it, tavik neither ticks nor paints, and goes on from where its bubbles
# were once it can be seen again: with the X server's own screen saver on (xset s activate),
# and as a guest whose window another window covers whole. Started while the server's saver
# is on, the full-screen saver turns it off and shows; the guest leaves it on.
# Usage: unseen.sh CASE. The environment names the programs: TAVIK_STATS (the saver that tells
# its ticks), GUEST_HOST and X11_PROBE.
set -uo pipefail
# shellcheck source=tests/e2e-lib.sh
source "$(dirname "$0")/../e2e-lib.sh"
# shellcheck source=tests/x11/saver_checks.sh
source "$(dirname "$0")/saver_checks.sh"

: "${TAVIK_STATS:?}" "${GUEST_HOST:?}" "${X11_PROBE:?}"
e2e_begin

# The saver ticks 64 times a second while seen, each tick a wake-up; unseen, only the check that
# the server still answers wakes it: its question and the answer, once a second. A duty of the
# keeper's on a timer of its own (the empty cursor given again four times a second) is too many.
ticking_rate=64
paused_most=4  # wake-ups a second: the question and its answer, and as many again to spare

wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$saver_pid/status"; }

# wakeups_within SECONDS MOST: the saver woke no more than MOST times a second over SECONDS.
wakeups_within() {
  local before after
  before=$(wakeups)
  sleep "$1"
  after=$(wakeups)
  woke=$(( after - before ))
  (( woke <= $2 * $1 ))
}

# expect_paused: once the pause has come, the saver stays asleep over 3 s; paused_ms adds up how
# long it was seen asleep, which its ticks must leave out.
paused_ms=0
expect_paused() {
  wait_until "$patience_s" wakeups_within 1 "$paused_most" || fail "$1: still $woke wake-ups a second"
  local since
  since=$(now_ms)
  wakeups_within 3 "$paused_most" || fail "$1: $woke wake-ups in 3 s"
  paused_ms=$(( paused_ms + $(now_ms) - since ))
  echo "  $1: $woke wake-ups in 3 s"
}

# expect_ticks_left_out: tavik-stats' report ("N ticks in S s") holds no tick of the time it was
# seen asleep, nor a burst of them afterwards: at most one a period of the rest, and the one due
# at each wake.
expect_ticks_left_out() {
  local report ticks seconds most
  report=$(grep -m1 "ticks in" "$work/saver.log") || fail "no tick report: $(cat "$work/saver.log")"
  ticks=$(awk '{ print $2 }' <<<"$report")
  seconds=$(awk '{ print $5 }' <<<"$report")
  most=$(awk -v s="$seconds" -v p="$paused_ms" -v r="$ticking_rate" \
    'BEGIN { printf "%d", (s - p / 1000) * r + 2 }')
  echo "  $report; asleep ${paused_ms} ms; at most $most ticks"
  (( ticks <= most )) || fail "$ticks ticks: the saver ticked while asleep, or made up for it"
}

case_screen_saver() {
  start_x_server Xvfb -screen 0 800x600x24
  start_saver "$TAVIK_STATS"
  wait_shown
  local round
  for round in 1 2; do
    xset s activate
    expect_paused "screen saver on, round $round"
    xset s reset
    expect_bubbles_moving 0.5
  done
  # Asleep, a key still ends it.
  xset s activate
  expect_paused "screen saver on, ended by a key"
  expect_input_ends key a
  expect_ticks_left_out
}

# start_host GEOMETRY: a stand-in host window; sets host_pid and host_id (decimal).
start_host() {
  local out=$work/host.$RANDOM
  "$GUEST_HOST" "$1" default >"$out" 2>"$out.err" &
  host_pid=$!
  on_cleanup stop_process "$host_pid"
  wait_until "$patience_s" test -s "$out" || fail "no host window: $(cat "$out.err")"
  host_id=$(head -n 1 "$out")
}

case_covered() {
  start_x_server Xvfb -screen 0 800x600x24
  start_host 400x300+100+50
  local guest=$host_id
  start_saver env XSCREENSAVER_WINDOW="$guest" "$TAVIK_STATS"
  expect_bubbles_at 400x300+100+50 "seen"
  # Another window over part of it: still seen.
  start_host 200x100+150+100
  wakeups_within 2 "$paused_most" && fail "partly covered: only $woke wake-ups in 2 s"
  stop_process "$host_pid"
  # Over all of it, and gone again.
  start_host 500x400+50+0
  expect_paused "covered whole"
  stop_process "$host_pid"
  expect_bubbles_at 400x300+100+50 "uncovered"
  local t
  t=$(now_ms)
  kill -TERM "$saver_pid"
  expect_end "$t" $(( 128 + $(kill -l TERM) ))
  expect_ticks_left_out
}

# The server's own screen saver comes on (xset s 2), and then stays on for a minute (a user's
# timeout is minutes: the server's saver is not to come on again while a case runs).
server_saver_on() {
  xset s 2 600
  wait_until "$patience_s" eval '[ "$("$X11_PROBE" server-saver)" = on ]' ||
    fail "the server's screen saver did not come on"
  xset s 60 600
}

case_daemon_start() {
  # Started as xss-lock starts it, once the server's own saver has come on: the full-screen saver
  # turns it off (the server's count of idle time starts again) and its bubbles show and move.
  start_x_server Xvfb -screen 0 800x600x24
  server_saver_on
  start_saver "$TAVIK_STATS"
  wait_shown
  expect_bubbles_moving 1
  [ "$("$X11_PROBE" server-saver)" = off ] || fail "the server's screen saver is still on"
  expect_input_ends key a
  # As XScreenSaver's guest it leaves the server's saver alone: on, and the guest paused.
  server_saver_on
  start_host 400x300+100+50
  start_saver env XSCREENSAVER_WINDOW="$host_id" "$TAVIK_STATS"
  expect_paused "a guest under the server's saver"
  [ "$("$X11_PROBE" server-saver)" = on ] || fail "the guest turned the server's screen saver off"
  local t
  t=$(now_ms)
  kill -TERM "$saver_pid"
  expect_end "$t" $(( 128 + $(kill -l TERM) ))
}

case=${1:?a case}
declare -F "case_$case" >/dev/null || fail "no case $case"
"case_$case"
echo "ok: $case"
