# shellcheck shell=bash
# What the end-to-end test scripts share: a work folder and its cleanup, failing (and skipping)
# with the saver's output, the time, X servers of their own, the processes they start (whether
# one runs, and ending them by id and start time), starting the saver and waiting for its
# window, screenshots and whether they show the saver, and waiting for the saver to end.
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
  saver_running && kill -KILL "$saver_pid" 2>/dev/null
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

# process_stat PID: the fields of /proc/PID/stat after the process's name, the state first;
# fails if no such process is there. (The name, in parentheses, may hold spaces.)
process_stat() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  echo "${stat##*) }"
}

# process_running PID: whether the process runs. One that has ended but is not yet waited for
# is still in /proc, as a zombie, and kill -0 would count it as running.
process_running() {
  local stat
  stat=$(process_stat "$1") && [ "${stat%% *}" != Z ]
}

# A process id names another process once the first has ended and the ids have come round
# (a busy machine goes round its 32768 ids in minutes): cleanups that run long after a process
# was started tell it by its start time too, and leave a stranger alone.

# process_start PID: when the process started (in clock ticks after boot); fails if none runs.
process_start() {
  local stat
  stat=$(process_stat "$1") || return 1
  awk '{ print $20 }' <<<"$stat"
}

# same_process PID START: whether that process still runs (a zombie does not) and is the one
# that started at START.
same_process() {
  local stat
  stat=$(process_stat "$1") || return 1
  awk -v start="$2" '{ exit !($1 != "Z" && $20 == start) }' <<<"$stat"
}

# process_gone PID [START]: whether the process has ended (a zombie has), or, given the START it
# had, whether the id now names another process.
process_gone() {
  if [ $# -gt 1 ]; then ! same_process "$1" "$2"; else ! process_running "$1"; fi
}

# continue_process PID: continues a stopped process. One started as another user through
# runuser has a runuser that stopped itself as it saw its child stop (what a shell's job control
# expects of it), and that only a SIGCONT of its own continues: continued, it continues the child
# in turn. A runuser left stopped would never reap its child, nor end.
continue_process() {
  local stat parent
  stat=$(process_stat "$1")
  parent=$(awk '{ print $2 }' <<<"$stat")
  kill -CONT "$1" 2>/dev/null
  [ -n "$parent" ] && [ "$(cat "/proc/$parent/comm" 2>/dev/null)" = runuser ] && kill -CONT "$parent" 2>/dev/null
  return 0
}

# end_processes PID:START...: ends each process that is still the one that started at START,
# stopped or not: SIGTERM to all, then SIGKILL to any that has not ended 10 s later.
end_processes() {
  local entry
  for entry; do
    same_process "${entry%:*}" "${entry#*:}" || continue
    continue_process "${entry%:*}"
    kill -TERM "${entry%:*}" 2>/dev/null
  done
  for entry; do
    wait_until 10 process_gone "${entry%:*}" "${entry#*:}" || kill -KILL "${entry%:*}" 2>/dev/null
  done
  return 0
}

# pid_file_process FILE: prints the id in FILE (written by the process itself as it started)
# if that process still runs: one that started after the file was written has only been given
# the id since.
pid_file_process() {
  local pid start boot written
  pid=$(cat "$1" 2>/dev/null)
  [ -n "$pid" ] && start=$(process_start "$pid") || return 1
  boot=$(awk '/^btime/ { print $2 }' /proc/stat)
  written=$(stat -c %Y "$1")
  # Boot time and the file's time are in whole seconds: a second of slack.
  (( boot + start / $(getconf CLK_TCK) <= written + 1 )) && echo "$pid"
}

# kill_pid_file FILE: ends the process whose id a program started as the unprivileged user
# wrote there (runuser does not pass a signal on to it), and waits until it is gone, so that
# the runuser around it ends too.
kill_pid_file() {
  local pid start
  pid=$(pid_file_process "$1") && start=$(process_start "$pid") || return 0
  end_processes "$pid:$start"
}

# fail MESSAGE: says what went wrong and what the saver wrote last, and ends the script.
fail() {
  echo "FAIL${fail_context:+ ($fail_context)}: $*" >&2
  [ -s "$work/saver.log" ] && tail -n 20 "$work/saver.log" | sed 's/^/  saver: /' >&2
  exit 1
}

# skip WHY: the test cannot run here; it says why on a line of its own, which tools/test.sh
# lists, and ends with the status that the test's SKIP_RETURN_CODE names.
skip() {
  echo "SKIP: $*"
  exit 77
}

now_ms() { date +%s%3N; }

# free_x_number: an X display number that no server uses, nor has left its files behind for.
free_x_number() {
  local number
  for number in $(seq $(( 40000 + RANDOM % 9000 )) 50000); do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
  done
  echo "$number"
}

# start_x_server PROGRAM ARGS...: an X server of its own (Xvfb, Xephyr) with those screens and
# options (run_x_server); sets DISPLAY and server_pid, and the cleanup ends it. Its log goes to
# $work/PROGRAM.log.
start_x_server() {
  local started=0
  run_x_server "$work" "$@" || started=$?
  [ -n "$server_pid" ] && on_cleanup stop_x_server "$server_pid"
  (( started == 0 )) || fail "$* did not start: $(tail -n 3 "$work/$1.log")"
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

# has_match GREP-ARGUMENTS...: whether grep finds a match in its input, reading all of it. In a
# pipeline under pipefail, grep -q would stop reading at the first match and the command before
# it, still writing (dpkg-deb, xwininfo and tr write as they go), would die of SIGPIPE and fail
# the pipeline that had found its match.
has_match() { grep "$@" >/dev/null; }

# True while the saver runs.
saver_running() { [ -n "$saver_pid" ] && process_running "$saver_pid"; }

# How long the tests wait for what they expect (a window shown, a process ended, a picture
# changed) before they give up. The tests judge whether it happens, not how fast: a loaded
# machine, or the first start of an X server on a fresh one, can take seconds over what a quiet
# one takes in milliseconds, and a virtual machine whose disk stalls (its files read again after
# the host took back their cache) has taken 20 s to start an Xvfb that starts in 50 ms. The
# figures of how fast come from tools/measure-*.sh.
patience_s=60

# wait_until SECONDS COMMAND...: runs the command until it succeeds, for up to SECONDS; the
# status is that of its last run.
wait_until() {
  local deadline=$(( $(now_ms) + $1 * 1000 ))
  shift
  until "$@"; do
    (( $(now_ms) < deadline )) || { "$@"; return; }
    sleep 0.02
  done
}

# never_within SECONDS COMMAND...: COMMAND stays false for that long; false as soon as it
# holds.
never_within() {
  local deadline=$(( $(now_ms) + $1 * 1000 ))
  shift
  while (( $(now_ms) < deadline )); do
    "$@" && return 1
    sleep 0.1
  done
  return 0
}

# wait_for_window TITLE [SECONDS]: waits until a window of that title is viewable on the display
# and sets window to it; fails if the saver ends first, or when none is shown in time.
wait_for_window() {
  local title=$1 deadline=$(( $(now_ms) + ${2:-$patience_s} * 1000 )) id
  window=""
  while (( $(now_ms) <= deadline )); do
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
  fail "no window titled $title within ${2:-$patience_s} s"
}

# expect_end SINCE STATUS: expects the saver to end, with exit status STATUS; it waits
# $patience_s seconds for it. How long it took after SINCE (a time from now_ms) is printed, and
# kept in ended_after_ms, for the cases that hold a lower bound.
ended_after_ms=""
expect_end() {
  local since=$1 want=$2 status=0
  while saver_running; do
    (( $(now_ms) - since > patience_s * 1000 )) && fail "still running $patience_s s later"
    sleep 0.002
  done
  ended_after_ms=$(( $(now_ms) - since ))
  wait "$saver_pid" || status=$?
  saver_pid=""
  [ "$status" -eq "$want" ] || fail "exit status $status, expected $want"
  echo "  ended in $ended_after_ms ms with status $status"
}

# expect_input_ends XDOTOOL_ARGS...: that input, sent with xdotool, ends the saver with status 0.
expect_input_ends() {
  local t
  t=$(now_ms)
  xdotool "$@"
  expect_end "$t" 0
}

# Whether the keys go to the saver: the input focus is on its window. (The saver holds no grab,
# and gives way to a client that takes one: a probe's grab would end it.)
keyboard_taken() { [ "$("${X11_PROBE:?}" focus 2>/dev/null)" = Form1 ]; }

# Whether a client holds the keyboard grabbed (X11_PROBE's own grab is refused; one that
# succeeds ends at once): none may, once the saver and what it started have ended.
keyboard_grabbed() { "${X11_PROBE:?}" hold-grab 0 2>/dev/null | has_match "keyboard refused"; }

# wait_shown: the saver's window is on the X screen, the saver has taken the keyboard, and it
# has had a moment to see where the pointer is.
wait_shown() {
  wait_for_window Form1
  wait_until "$patience_s" keyboard_taken || fail "the saver has not taken the keyboard"
  sleep 0.3
}

screenshot() { import -window root "$1" 2>/dev/null || fail "no screenshot"; }

# colour_counts PICTURE: "count #RRGGBB" lines, most frequent first.
colour_counts() {
  convert "$1" -format %c histogram:info:- |
    sed -E 's/^ *([0-9]+):.*(#[0-9A-F]{6}).*/\1 \2/' | sort -rn
}

# colours_wrong PICTURE: says what keeps the picture from showing only the saver's colours, mostly
# navy, with nothing beyond navy, cyan and white. Silent, and true, when it is wrong. One picture
# may show rings with no highlight, or no bubble at all: every bubble rising into view shows the
# top of its ring first, so a check of a single moment asks this, not saver_colours_wrong.
colours_wrong() {
  local counts others
  counts=$(colour_counts "$1")
  others=$(awk '$2 != "#000080" && $2 != "#00FFFF" && $2 != "#FFFFFF"' <<<"$counts")
  if [ -n "$others" ]; then echo "colours beyond navy, cyan and white: $others"
  elif [ "$(awk 'NR == 1 {print $2}' <<<"$counts")" != "#000080" ]; then echo "the picture is not mostly navy"
  else return 1
  fi
}

# saver_colours_wrong PICTURE: says what keeps the picture from being the saver's: its colours
# (colours_wrong), with cyan rings and white highlights. Silent, and true, when it is wrong.
saver_colours_wrong() {
  colours_wrong "$1" && return 0
  local counts
  counts=$(colour_counts "$1")
  if ! grep -q '#00FFFF' <<<"$counts"; then echo "no cyan bubble rings"
  elif ! grep -q '#FFFFFF' <<<"$counts"; then echo "no white highlights"
  else return 1
  fi
}

# shows_saver PICTURE: whether the picture is the saver's (saver_colours_wrong), the condition to
# wait for; shows_saver_colours PICTURE: whether it shows only the saver's colours (colours_wrong),
# what a picture of one moment is held to. When it is not, why_not says why, for the message.
why_not=""
shows_saver() {
  why_not=$(saver_colours_wrong "$1") || { why_not=""; return 0; }
  return 1
}
shows_saver_colours() {
  why_not=$(colours_wrong "$1") || { why_not=""; return 0; }
  return 1
}

# pictures_differ A B: whether two pictures differ in any pixel.
pictures_differ() {
  local changed
  changed=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "${changed%% *}" -gt 0 ] 2>/dev/null
}

# expect_bubbles_moving SECONDS: the screen shows the saver's picture (navy, most of it, with
# cyan rings and white highlights and nothing else) once the saver has drawn it, and a
# screenshot SECONDS later, or one of those after it, differs from it.
expect_bubbles_moving() {
  wait_until "$patience_s" saver_shown_in "$work/a.png" || fail "$why_not"
  colour_counts "$work/a.png"
  wait_until "$patience_s" changed_after "$1" "$work/a.png" "$work/b.png" ||
    fail "the screen did not change in $patience_s s"
}

# saver_shown_in FILE: a screenshot, saved there, shows the saver's picture.
saver_shown_in() {
  screenshot "$1"
  shows_saver "$1"
}

# changed_after SECONDS A B: a screenshot SECONDS from now, saved as B, differs from A.
changed_after() {
  sleep "$1"
  screenshot "$3"
  pictures_differ "$2" "$3"
}
