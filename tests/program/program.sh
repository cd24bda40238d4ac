#!/usr/bin/env bash
# The tavik program as a whole, whichever display it runs on: the options it answers without a
# display and the mistakes it refuses, the signals that end it, the one saver per display,
# displays that never answer, and names and settings that cannot be used.
# X11 cases run in an Xvfb of their own, Wayland ones in a headless sway run as the unprivileged
# test user. Usage: program.sh CASE. The environment names the programs: TAVIK, X11_HOSTILE,
# X11_PROBE.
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
    head -n 1 "$out" | has_match "^Usage: tavik " || fail "no usage: $(head -n 3 "$out")"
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
  "--window-id 0|--window-id takes a window id, not \"0\""
  "-root -window-id 0x20000000|-window-id takes a window id, not \"0x20000000\""
  "--window-id junk -x|--window-id takes a window id, not \"junk\""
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
  fail_context="tavik --window-id ''"
  "$@" --window-id "" >"$work/out" 2>"$work/err"
  expect_mistake '--window-id needs the id of a window' "$work/out" "$work/err" "$?"
  fail_context="tavik x*100000"
  "$@" "$long" >"$work/out" 2>"$work/err"
  expect_mistake "unexpected argument \"${long:0:48}...${long:0:48}\"" "$work/out" "$work/err" "$?"
  fail_context="tavik with escapes"
  "$@" $'-\e[2J"\\\n' >"$work/out" 2>"$work/err"
  expect_mistake 'unknown option "-\x1B[2J\"\\\x0A"' "$work/out" "$work/err" "$?"
  fail_context=""
}

no_form1() {
  ! xwininfo -root -tree | has_match '"Form1"' || fail "a window Form1 is there"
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

# second_refused WHERE COMMAND...: a second saver, which the command starts as the test user,
# reaches the compositor of the first and ends at once with status 0, saying so of WHERE.
second_refused() {
  local status said="tavik: a saver already runs on $1"
  shift
  as_user "$@" 2>"$work/second"
  status=$?
  [ "$status" -eq 0 ] || fail "a second saver: status $status: $(head -c 300 "$work/second")"
  [ "$(cat "$work/second")" = "$said" ] || fail "a second saver said: $(cat "$work/second")"
}

# Nothing of the claim in the runtime folder, while it is held and after.
no_claim_files() {
  local left
  left=$(ls -A "$runtime_dir" | grep -v '^wayland-[0-9]*\(\.lock\)\?$\|^sway-ipc\.')
  [ -z "$left" ] || fail "left in the runtime folder: $left"
}

# One claim per compositor, however a saver reaches it: by the socket's full path with another
# runtime folder or none, or by a socket handed over. A name taken by another user's process is
# not honoured.
case_claim_sway() {
  start_wayland
  start_wayland_saver
  wait_sway_covered
  no_claim_files
  local full=$runtime_dir/$WAYLAND_DISPLAY other first_real=$saver_real
  other=$(user_dir)
  fail_context="by the full path, another runtime folder"
  second_refused "the Wayland display \"$full\"" \
    env XDG_RUNTIME_DIR="$other" WAYLAND_DISPLAY="$full" timeout -s KILL 10 "$tavik"
  fail_context="by the full path, no runtime folder"
  second_refused "the Wayland display \"$full\"" \
    env -u XDG_RUNTIME_DIR WAYLAND_DISPLAY="$full" timeout -s KILL 10 "$tavik"
  fail_context="by a socket handed over"
  second_refused "the Wayland display of WAYLAND_SOCKET" timeout -s KILL 10 python3 -c '
import os, socket, sys
connection = socket.socket(socket.AF_UNIX)
connection.connect(sys.argv[1])
os.set_inheritable(connection.fileno(), True)
os.environ["WAYLAND_SOCKET"] = str(connection.fileno())
os.execv(sys.argv[2], sys.argv[2:])' "$full" "$tavik"
  fail_context=""
  saver_running || fail "the first saver ended"
  kill -TERM "$first_real"
  expect_end "$(now_ms)" 143
  no_claim_files
  # Six started at the same moment: one runs, five say why they do not.
  fail_context="six at once"
  as_user_bg crowd sh -c 'for i in 1 2 3 4 5 6; do "$0" 2>"$1/crowd.$i.log" & echo $! >"$1/crowd.$i.pid"; done; wait' \
    "$tavik" "$work" || fail "the six did not start"
  local i pid start running=()
  for i in 1 2 3 4 5 6; do
    wait_until "$patience_s" test -s "$work/crowd.$i.pid"
    pid=$(cat "$work/crowd.$i.pid")
    start=$(process_start "$pid") && started_pids+=("$pid:$start")
  done
  wait_until "$patience_s" eval '[ "$(cat "$work"/crowd.*.log | grep -c "a saver already runs")" -eq 5 ]' ||
    fail "not five refused: $(cat "$work"/crowd.*.log)"
  for i in 1 2 3 4 5 6; do
    process_running "$(cat "$work/crowd.$i.pid")" && running+=("$(cat "$work/crowd.$i.pid")")
  done
  [ "${#running[@]}" -eq 1 ] || fail "${#running[@]} of them run"
  wait_sway_covered
  kill -TERM "${running[0]}"
  saver_pid=$bg_job
  expect_end "$(now_ms)" 0
  fail_context=""
  no_claim_files
  [ "$(id -u)" -eq 0 ] || { echo "  (not root: no other user to take the claim)"; return 0; }
  # The claim's name is the user's and the compositor's: root takes it first, listening or not,
  # and is named whichever it does.
  local name kind said
  name="tavik-claim-$(as_user id -u)-compositor-$sway_pid"
  for kind in listening bound; do
    fail_context="the claim taken by root, $kind"
    python3 -c '
import socket, sys, time
claim = socket.socket(socket.AF_UNIX)
claim.bind("\0" + sys.argv[1])
if sys.argv[2] == "listening":
    claim.listen(1)
print("taken", flush=True)
time.sleep(600)' "$name" "$kind" >"$work/squatter" &
    local squatter=$!
    on_cleanup stop_process "$squatter"
    wait_until "$patience_s" grep -q taken "$work/squatter" || fail "root did not take the claim"
    start_wayland_saver
    wait_sway_covered
    said="tavik: the claim on the Wayland display \"$WAYLAND_DISPLAY\" is held by user 0; running all the same"
    [ "$(cat "$work/saver.log")" = "$said" ] || fail "the saver said: $(cat "$work/saver.log")"
    kill -TERM "$saver_real"
    expect_end "$(now_ms)" 143
    stop_process "$squatter"
  done
}

# Another user's connections to the claim, thousands of them opened and held, neither make a
# second saver run nor stay queued on the first: it takes none.
case_claim_flood_sway() {
  [ "$(id -u)" -eq 0 ] || { echo "  (not root: no other user to flood the claim)"; return 0; }
  start_wayland
  start_wayland_saver
  wait_sway_covered
  local first_real=$saver_real name flooder
  name="tavik-claim-$(as_user id -u)-compositor-$sway_pid"
  python3 -c '
import resource, socket, sys, time
_, most = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(most, 10000), most))
held = []
for _ in range(5000):
    connection = socket.socket(socket.AF_UNIX)
    connection.setblocking(False)
    try:
        connection.connect("\0" + sys.argv[1])
    except OSError as error:
        print("stopped:", error.strerror, flush=True)
        break
    held.append(connection)
print("holds", len(held), flush=True)
time.sleep(600)' "$name" >"$work/flood" &
  flooder=$!
  on_cleanup stop_process "$flooder"
  wait_until "$patience_s" grep -q holds "$work/flood" || fail "no flood: $(cat "$work/flood")"
  fail_context="flooded"
  second_refused "the Wayland display \"$WAYLAND_DISPLAY\"" \
    env WAYLAND_DISPLAY="$WAYLAND_DISPLAY" timeout -s KILL 10 "$tavik"
  fail_context=""
  grep -qx "holds 0" "$work/flood" || fail "the first saver took connections: $(cat "$work/flood")"
  saver_running || fail "the first saver ended"
  kill -TERM "$first_real"
  expect_end "$(now_ms)" 143
  stop_process "$flooder"
}

# --window-id names the window to draw in, as XSCREENSAVER_WINDOW does, and in its place: the
# guest draws there, whatever the variable holds.
case_window_id_x11() {
  : "${GUEST_HOST:?}"
  # shellcheck source=tests/x11/saver_checks.sh
  source "$here/../x11/saver_checks.sh"
  start_display 800x600
  "$GUEST_HOST" 400x300+100+50 >"$work/host" 2>"$work/host.err" &
  on_cleanup stop_process "$!"
  wait_until "$patience_s" test -s "$work/host" || fail "no host window: $(cat "$work/host.err")"
  local id given
  id=$(printf '0x%x' "$(head -n 1 "$work/host")")
  # What env is given, and the arguments.
  for given in "-u XSCREENSAVER_WINDOW|--window-id $id" "XSCREENSAVER_WINDOW=junk|-root -window-id $id"; do
    fail_context="$given"
    # shellcheck disable=SC2086  # the variable and the arguments of the case, split
    start_saver env ${given%|*} "$TAVIK" ${given#*|}
    expect_bubbles_at 400x300+100+50 "in the window given"
    ! xwininfo -root -tree | has_match '"Form1"' || fail "a window Form1 is there"
    kill -TERM "$saver_pid"
    expect_end "$(now_ms)" 143
  done
}

# Names and settings that cannot be used, refused before they are: ENV (assignments, split),
# the status, and what the saver says, line by line, each naming the value as it came, but never
# longer than a line. A WAYLAND_SOCKET that names no connection (a standard descriptor, the
# saver's own signal pipe at 3, a closed one, a file, a UDP socket) sends it on to X11, as a
# compositor that cannot be reached does. Each runs with 7 open on a file and 8 on a UDP socket.
names_refused() {
  local entry assignments want status
  for entry in "${name_cases[@]}"; do
    IFS='|' read -r -a fields <<<"$entry"
    assignments=${fields[0]}
    want=${fields[1]}
    fail_context="$(head -c 100 <<<"$assignments")"
    printf '%s\n' "${fields[@]:2}" >"$work/want"
    # shellcheck disable=SC2086  # the assignments of the case, split
    env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u XSCREENSAVER_WINDOW $assignments \
      ${limit:+prlimit --nofile="$limit" --} timeout -s KILL 20 "$TAVIK" ${args:-} \
      >"$work/out" 2>"$work/err" 3>&- 4>&- 7</dev/null 8<>/dev/udp/127.0.0.1/9 99>&-
    status=$?
    [ "$status" -eq "$want" ] || fail "status $status, expected $want: $(head -c 300 "$work/err")"
    cmp -s "$work/want" "$work/err" || fail "it said: $(head -c 600 "$work/err")"
  done
  fail_context=""
}

# Whether the saver without free descriptors can be judged: the sanitizer's type check needs a
# pipe of its own to look at an object, and reports a fault when it cannot make one.
descriptors_judged() {
  ! grep -q __ubsan_vptr "$TAVIK" && return 0
  echo "  (a sanitizer build: the saver without free descriptors is not tried)"
  return 1
}

case_names_x11() {
  start_display 800x600
  local none long
  none=:$(free_x_number)
  long=$(printf 'y%.0s' {1..100000})
  local x_none="tavik: cannot open the X display \"$none\""
  local no_wayland="tavik: no Wayland display to run on (WAYLAND_DISPLAY is not set)"
  local not_wayland="; trying X11"
  name_cases=(
    "DISPLAY=$DISPLAY.-1|1|tavik: the X display \"$DISPLAY.-1\" has no screen -1 (it has screen 0 only)|$no_wayland"
    "DISPLAY=$DISPLAY.7|1|tavik: the X display \"$DISPLAY.7\" has no screen 7 (it has screen 0 only)|$no_wayland"
    "DISPLAY=$DISPLAY.x|1|tavik: the X display \"$DISPLAY.x\" has no screen \"x\" (it has screen 0 only)|$no_wayland"
    "DISPLAY=$none.1|1|tavik: cannot open the X display \"$none.1\"|$no_wayland"
    "DISPLAY=:$long|1|tavik: cannot open the X display \":${long:0:47}...${long:0:48}\"|$no_wayland"
    "WAYLAND_DISPLAY=/$long DISPLAY=$none|1|tavik: cannot reach the Wayland display \"/${long:0:47}...${long:0:48}\": its socket's path is 100001 bytes long, more than a socket takes$not_wayland|$x_none"
  )
  local fd why
  for fd in 0 1 2; do
    name_cases+=("WAYLAND_SOCKET=$fd DISPLAY=$none|1|tavik: WAYLAND_SOCKET=\"$fd\" names a standard descriptor, not a connection$not_wayland|$x_none")
  done
  for why in "3:names no descriptor that was handed over" "4:names no descriptor that was handed over" \
             "99:names no open descriptor" "7:names a descriptor that is not a socket" \
             "8:names a socket that is not a local stream" "x:is not the number of a file descriptor" \
             "-1:is not the number of a file descriptor" "1234567890:is not the number of a file descriptor"; do
    name_cases+=("WAYLAND_SOCKET=${why%%:*} DISPLAY=$none|1|tavik: WAYLAND_SOCKET=\"${why%%:*}\" ${why#*:}$not_wayland|$x_none")
  done
  names_refused
  # The idle watch chooses and opens its display as the saver does, and refuses each alike.
  args="--idle 5" names_refused
  # With too few descriptors for its signals' pipe, or to connect, the saver says so, of a
  # display that is fine.
  if descriptors_judged; then
    name_cases=("DISPLAY=$DISPLAY|1|tavik: every file descriptor is in use (ulimit -n is 4)")
    limit=4 names_refused
    name_cases=(
      "DISPLAY=$DISPLAY|1|tavik: cannot open the X display \"$DISPLAY\": every file descriptor is in use (ulimit -n is 5)"
      "WAYLAND_DISPLAY=$work/none DISPLAY=$DISPLAY|1|tavik: cannot reach the Wayland display \"$work/none\": every file descriptor is in use (ulimit -n is 5)"
    )
    limit=5 names_refused
    limit=5 args="--idle 5" names_refused
    # The watch needs more than its display: the session bus, its program, each showing's
    # descriptor. Short of those, it says so as it says it of the display.
    name_cases=(
      "DISPLAY=$DISPLAY|1|tavik: cannot watch the X display \"$DISPLAY\": every file descriptor is in use (ulimit -n is 6)"
    )
    limit=6 args="--idle 5" names_refused
  fi
  # The next backend, tried after a WAYLAND_SOCKET that names no connection, runs the saver.
  fail_context="WAYLAND_SOCKET=2 on a display that works"
  start_saver env WAYLAND_SOCKET=2 "$TAVIK"
  wait_shown
  expect_input_ends key a
  [ "$(cat "$work/saver.log")" = "tavik: WAYLAND_SOCKET=\"2\" names a standard descriptor, not a connection; trying X11" ] ||
    fail "it said: $(cat "$work/saver.log")"
}

# On Wayland the saver makes descriptors as it draws, after it connected: shared memory for the
# buffers, and the library's copy of it as it sends it. Each one lacking is told as a lack, of a
# compositor that is fine, up to the limit at which it runs.
case_names_sway() {
  start_wayland
  descriptors_judged || return 0
  local full=$runtime_dir/$WAYLAND_DISPLAY lack="every file descriptor is in use"
  name_cases=("WAYLAND_DISPLAY=$full|1|tavik: $lack (ulimit -n is 4)")
  limit=4 names_refused
  name_cases=("WAYLAND_DISPLAY=$full|1|tavik: cannot reach the Wayland display \"$full\": $lack (ulimit -n is 5)")
  limit=5 names_refused
  for limit in 6 7 8 9; do
    name_cases=("WAYLAND_DISPLAY=$full|1|tavik: cannot draw on the Wayland display \"$full\": $lack (ulimit -n is $limit)")
    names_refused
  done
  limit=""
  # A second saver with a descriptor too few to ask whose the claim is says so and does not run;
  # with one more it finds the first.
  start_wayland_saver
  wait_sway_covered
  local entry status most want said
  for entry in "7|1|tavik: cannot tell who holds the claim: $lack (ulimit -n is 7)" \
               "8|0|tavik: a saver already runs on the Wayland display \"$WAYLAND_DISPLAY\""; do
    IFS='|' read -r most want said <<<"$entry"
    fail_context="a second saver, ulimit -n $most"
    as_user env WAYLAND_DISPLAY="$WAYLAND_DISPLAY" prlimit --nofile="$most" -- \
      timeout -s KILL 20 "$tavik" 2>"$work/err" 3>&- 4>&- 5>&- 6>&-
    status=$?
    [ "$status" -eq "$want" ] || fail "status $status, expected $want: $(head -c 300 "$work/err")"
    [ "$(cat "$work/err")" = "$said" ] || fail "it said: $(head -c 300 "$work/err")"
  done
  fail_context=""
  saver_running || fail "the first saver ended"
  kill -TERM "$saver_real"
  expect_end "$(now_ms)" 143
}

case=${1:?a case}
declare -F "case_$case" >/dev/null || fail "no case $case"
"case_$case"
echo "ok: $case"
