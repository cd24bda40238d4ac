# shellcheck shell=bash
# What the end-to-end scripts (tests/x11/e2e.sh and tests/win32/saver_under_wine.sh) share:
# a work folder and its cleanup, failing with the saver's output, the time, starting the saver
# and waiting for its window, screenshots and their colours, and waiting for the saver to end.
# Source it, then call e2e_begin. The functions work with and without set -e.
#
# Variables: work (the work folder), saver_pid (the saver while it runs), window (the window that
# wait_for_window found), fail_context (put in each failure's first line).

here_e2e=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
# shellcheck source=tools/virtual-display.sh
source "$here_e2e/../tools/virtual-display.sh"

work=""
saver_pid=""
window=""
fail_context=""
e2e_cleanups=()

# e2e_begin: makes the work folder; the cleanup on exit ends the saver, runs what on_cleanup was
# given (the latest first), stops the virtual display and removes the folder.
e2e_begin() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/tavik-e2e.XXXXXX")
  trap e2e_cleanup EXIT
}

# on_cleanup COMMAND...: one more step for the cleanup, for what the script itself started.
on_cleanup() { e2e_cleanups+=("$(printf '%q ' "$@")"); }

e2e_cleanup() {
  set +e
  [ -n "$saver_pid" ] && kill -KILL "$saver_pid" 2>/dev/null
  local i
  for (( i = ${#e2e_cleanups[@]} - 1; i >= 0; i-- )); do eval "${e2e_cleanups[i]}"; done
  stop_virtual_display
  [ -n "$work" ] && rm -rf -- "$work"
}

# stop_process PID: ends a process the script started and waits until it is gone.
stop_process() {
  kill "$1" 2>/dev/null && wait "$1" 2>/dev/null
  return 0
}

# fail MESSAGE: says what went wrong and what the saver wrote last, and ends the script.
fail() {
  echo "FAIL${fail_context:+ ($fail_context)}: $*" >&2
  [ -s "$work/saver.log" ] && tail -n 20 "$work/saver.log" | sed 's/^/  saver: /' >&2
  exit 1
}

now_ms() { date +%s%3N; }

# start_x_server PROGRAM ARGS...: an X server of its own (Xvfb, Xephyr) with those screens and
# options, on a number it picks (-displayfd); sets DISPLAY and server_pid, and the cleanup ends
# it. Its log goes to $work/PROGRAM.log.
start_x_server() {
  local number=""
  rm -f "$work/displayfd"
  mkfifo "$work/displayfd"
  "$1" -displayfd 7 "${@:2}" -nolisten tcp -noreset 7>"$work/displayfd" >"$work/$1.log" 2>&1 &
  server_pid=$!
  on_cleanup stop_process "$server_pid"
  read -r -t 20 number <"$work/displayfd" || true
  [ -n "$number" ] || fail "$* did not start: $(tail -n 3 "$work/$1.log")"
  export DISPLAY=":$number"
}

# start_virtual_display in the work folder, failing the test when it cannot.
start_display() {
  start_virtual_display "$1" "$work" || fail "no virtual display"
}

# start_saver COMMAND...: the saver in the background; what it writes to stderr goes to
# $work/saver.log.
start_saver() {
  "$@" 2>"$work/saver.log" &
  saver_pid=$!
}

# True while the saver runs. A process that has ended but is not yet waited for is still in
# /proc, as a zombie, and kill -0 would count it as running.
saver_running() {
  local state
  [ -n "$saver_pid" ] || return 1
  state=$(awk '{print $3}' "/proc/$saver_pid/stat" 2>/dev/null) || return 1
  [ "$state" != Z ]
}

# wait_for_window TITLE WITHIN_MS: waits until a window of that title is viewable on the display
# and sets window to it; fails if the saver ends first, or when none is shown in time.
wait_for_window() {
  local title=$1 within=$2 since id
  since=$(now_ms)
  window=""
  while (( $(now_ms) - since <= within )); do
    for id in $(xdotool search --name "^$title\$" 2>/dev/null); do
      if [[ $(xwininfo -id "$id" 2>/dev/null) == *IsViewable* ]]; then
        # shellcheck disable=SC2034  # the scripts read it
        window=$id
        return 0
      fi
    done
    saver_running || fail "the saver ended before its window was shown"
    sleep 0.01
  done
  fail "no window titled $title within $within ms"
}

# expect_end LIMIT_MS SINCE STATUS: expects the saver to be gone within LIMIT_MS of SINCE (a
# time from now_ms), with exit status STATUS. It waits two seconds more before giving up, to
# tell a late end from none.
expect_end() {
  local limit=$1 since=$2 want=$3 status=0 elapsed
  while saver_running; do
    (( $(now_ms) - since > limit + 2000 )) && fail "still running $(( limit + 2000 )) ms later"
    sleep 0.002
  done
  elapsed=$(( $(now_ms) - since ))
  wait "$saver_pid" || status=$?
  saver_pid=""
  (( elapsed <= limit )) || fail "ended after $elapsed ms, more than $limit"
  [ "$status" -eq "$want" ] || fail "exit status $status, expected $want"
  echo "  ended in $elapsed ms with status $status"
}

# expect_input_ends LIMIT_MS XDOTOOL_ARGS...: that input, sent with xdotool, ends the saver
# within LIMIT_MS with status 0.
expect_input_ends() {
  local limit=$1 t
  shift
  t=$(now_ms)
  xdotool "$@"
  expect_end "$limit" "$t" 0
}

screenshot() { import -window root "$1" 2>/dev/null || fail "no screenshot"; }

# colour_counts PICTURE: "count #RRGGBB" lines, most frequent first.
colour_counts() {
  convert "$1" -format %c histogram:info:- |
    sed -E 's/^ *([0-9]+):.*(#[0-9A-F]{6}).*/\1 \2/' | sort -rn
}

# expect_bubbles_moving SECONDS: two screenshots SECONDS apart; the first is navy (most of it)
# with cyan rings and white highlights and nothing else, and the second differs from it.
expect_bubbles_moving() {
  local counts others changed
  screenshot "$work/a.png"
  sleep "$1"
  screenshot "$work/b.png"
  counts=$(colour_counts "$work/a.png")
  echo "$counts"
  others=$(awk '$2 != "#000080" && $2 != "#00FFFF" && $2 != "#FFFFFF"' <<<"$counts")
  [ -z "$others" ] || fail "colours beyond navy, cyan and white: $others"
  [ "$(awk 'NR == 1 {print $2}' <<<"$counts")" = "#000080" ] || fail "the picture is not mostly navy"
  grep -q '#00FFFF' <<<"$counts" || fail "no cyan bubble rings"
  grep -q '#FFFFFF' <<<"$counts" || fail "no white highlights"
  changed=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)
  echo "pixels changed in $1 s: $changed"
  [ "${changed%% *}" -gt 0 ] 2>/dev/null || fail "two screenshots $1 s apart are the same"
}
