# shellcheck shell=bash
# shellcheck disable=SC2154  # work comes from tests/e2e-lib.sh
# What the tests of tavik under a host (a screen saver daemon, or a window standing in for one)
# add to tests/e2e-lib.sh, which they source first: pictures of part of the screen, the
# processes of one program file, and the windows on the server.

# crop_shot FILE AREA: a screenshot of the area WxH+X+Y of the root window.
crop_shot() { import -window root -crop "$2" +repage "$1" 2>/dev/null || fail "no screenshot"; }

# only_saver_colours_in PICTURE: it shows navy, cyan and white, and nothing else (colours
# holds what it shows).
only_saver_colours_in() {
  colours=$(colour_counts "$1" | awk '{print $2}' | sort | tr '\n' ' ')
  [ "$colours" = "#000080 #00FFFF #FFFFFF " ]
}

# expect_bubbles_at AREA WHAT: the bubbles cover the area WxH+X+Y of the screen, once the
# saver has drawn there, and move.
expect_bubbles_at() {
  wait_until "$patience_s" area_shows_saver "$1" "$work/a.png" ||
    fail "$2: colours $(head -c 200 <<<"$colours")"
  wait_until "$patience_s" area_changed_after 1 "$1" "$work/a.png" "$work/b.png" ||
    fail "$2: the area did not change in $patience_s s"
}
area_shows_saver() { crop_shot "$2" "$1" && only_saver_colours_in "$2"; }
area_changed_after() {
  sleep "$1"
  crop_shot "$4" "$2"
  pictures_differ "$3" "$4"
}

# pids_of_program FILE: the processes running that program file, one pid a line. The tests
# give each daemon a copy of tavik of its own, so that the copies counted are that daemon's.
pids_of_program() {
  local exe dir
  exe=$(readlink -f "$1")
  for dir in /proc/[0-9]*; do
    [ "$(readlink "$dir/exe" 2>/dev/null)" = "$exe" ] && echo "${dir#/proc/}"
  done
  return 0
}

# wait_program FILE SECONDS: waits for that program file to run; prints the pid.
wait_program() {
  local pid="" deadline=$(( $(now_ms) + $2 * 1000 ))
  while [ -z "$pid" ] && (( $(now_ms) < deadline )); do
    pid=$(pids_of_program "$1" | head -n 1)
    [ -n "$pid" ] || sleep 0.05
  done
  [ -n "$pid" ] && echo "$pid"
}

# gone PID: whether a process, which need not be the script's child, has ended.
gone() { [ ! -d "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

# wait_gone PID: waits for a process that is not the script's child to end; prints how many ms
# that took, or fails (status 1) after the tests' patience.
wait_gone() {
  local since
  since=$(now_ms)
  wait_until "$patience_s" gone "$1" || return 1
  echo $(( $(now_ms) - since ))
}

# kill_programs FILE: ends whatever still runs that program file.
kill_programs() {
  local pid
  for pid in $(pids_of_program "$1"); do kill -KILL "$pid" 2>/dev/null; done
  return 0
}

# kill_pid_file FILE: ends the process whose pid a program started as the unprivileged user
# wrote there (runuser does not pass a signal on to it), and waits until it is gone, so that
# the runuser around it ends too.
kill_pid_file() {
  local pid start
  pid=$(pid_file_process "$1") && start=$(process_start "$pid") || return 0
  kill -CONT "$pid" 2>/dev/null
  kill -TERM "$pid" 2>/dev/null || return 0
  wait_until 10 eval "! same_process $pid $start" || kill -KILL "$pid" 2>/dev/null
  return 0
}

# How many windows the server has, all the way down.
window_count() { xwininfo -root -tree | grep -c '^ *0x'; }
