#!/usr/bin/env bash
# End-to-end tests of tavik on Wayland while nothing of it can be seen: a headless Weston whose
# idle time has passed turns its outputs off and repaints no more, and asks for no frame. The
# saver then waits for it, ticking no more and woken only by its probe of the compositor.
# Run as the unprivileged test user. Usage: unseen.sh CASE. The environment names TAVIK_STATS,
# the measuring build, which tells how many ticks it delivered when it ends.
set -uo pipefail
: "${TAVIK_STATS:?}"
here=$(dirname "$0")
# shellcheck source=tests/e2e-lib.sh
source "$here/../e2e-lib.sh"
# shellcheck source=tests/wayland/compositors.sh
source "$here/compositors.sh"
on_cleanup compositors_cleanup
trap e2e_cleanup EXIT

tavik=$(user_copy "$TAVIK_STATS")

# wakeups PID: how often the process has gone to sleep and been woken (its voluntary context
# switches); a count, which load does not stretch.
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }

# quiet_for SECONDS MOST: the saver woke at most MOST times over those seconds.
quiet_for() {
  local before
  saver_running || fail "the saver ended: $(cat "$work/saver.log")"
  before=$(wakeups "$saver_real")
  sleep "$1"
  woke=$(( $(wakeups "$saver_real") - before ))
  (( woke <= $2 ))
}

# start_weston IDLE_S: a headless Weston (no input devices: nothing here can type into it) whose
# outputs go off after IDLE_S seconds with no input; sets weston_pid and WAYLAND_DISPLAY.
start_weston() {
  local socket=tavik-weston-$$
  as_user_bg weston weston --backend=headless-backend.so --width=1024 --height=640 \
    --use-pixman --socket="$socket" --idle-time="$1" || fail "no weston"
  weston_pid=$bg_pid
  wait_until "$patience_s" answers "$socket" || fail "weston does not answer: $(tail -n 5 "$work/weston.log")"
  export WAYLAND_DISPLAY=$socket
}

# Weston asleep: the saver wakes at most twice a second (a probe and its answer), and the ticks
# it delivered are no more than it could while the outputs were on. Weston headless takes no
# input, so a signal ends it, as it ends a saver in every state.
case_weston_asleep() {
  start_weston 1
  local started
  started=$(now_ms)
  start_wayland_saver
  # A saver that goes on ticking wakes 64 times a second; one that has paused, twice.
  wait_until "$patience_s" quiet_for 1 3 || fail "the saver never went quiet: $woke wake-ups in the last second"
  local dark_from
  dark_from=$(now_ms)
  quiet_for 5 11 || fail "asleep, the saver woke $woke times in 5 s"
  echo "  asleep: $woke wake-ups in 5 s"
  process_running "$weston_pid" || fail "weston ended"
  local since
  since=$(now_ms)
  kill -TERM "$saver_real"
  expect_end "$since" 143
  local ticks most
  ticks=$(sed -n 's/^tavik-stats: \([0-9]*\) ticks in .*/\1/p' "$work/saver.log" | head -n 1)
  [ -n "$ticks" ] || fail "no tick report: $(cat "$work/saver.log")"
  # At 64 a second from its start until it was seen to be quiet, and none after.
  most=$(( (dark_from - started) * 64 / 1000 + 16 ))
  echo "  $ticks ticks, in $(( dark_from - started )) ms before the outputs were seen off"
  (( ticks > 0 )) || fail "the saver never ticked: it was never shown"
  (( ticks <= most )) || fail "$ticks ticks, more than the $most it could deliver before Weston slept"
}

case=${1:?usage: unseen.sh CASE}
case $case in
  weston_asleep) "case_$case" ;;
  *) fail "no case $case" ;;
esac
echo "ok: $case"
