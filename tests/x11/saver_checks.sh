# shellcheck shell=bash
# shellcheck disable=SC2154  # work comes from tests/e2e-lib.sh
# What the tests of tavik under a host (a screen saver daemon, or a window standing in for one)
# add to tests/e2e-lib.sh, which they source first: pictures of part of the screen, the
# processes of one program file, and the windows on the server.

# crop_shot FILE AREA: a screenshot of the area WxH+X+Y of the root window.
crop_shot() { import -window root -crop "$2" +repage "$1" 2>/dev/null || fail "no screenshot"; }

# expect_saver_picture A B WHAT: the picture A shows only navy, cyan and white, all three, and
# the later picture B differs from it: the bubbles cover the area and move.
expect_saver_picture() {
  local colours changed
  colours=$(colour_counts "$1" | awk '{print $2}' | sort | tr '\n' ' ')
  [ "$colours" = "#000080 #00FFFF #FFFFFF " ] || fail "$3: colours $(head -c 200 <<<"$colours")"
  changed=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "${changed%% *}" -gt 0 ] 2>/dev/null || fail "$3: two pictures a second apart are the same"
}

# expect_bubbles_at AREA WHAT: the bubbles cover the area WxH+X+Y of the screen and move.
expect_bubbles_at() {
  crop_shot "$work/a.png" "$1"
  sleep 1
  crop_shot "$work/b.png" "$1"
  expect_saver_picture "$work/a.png" "$work/b.png" "$2"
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

# wait_gone PID LIMIT_MS: waits for a process that is not the script's child to end; prints
# how many ms that took, or fails (status 1) after LIMIT_MS.
wait_gone() {
  local since
  since=$(now_ms)
  while [ -d "/proc/$1" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; do
    (( $(now_ms) - since > $2 )) && return 1
    sleep 0.01
  done
  echo $(( $(now_ms) - since ))
}

# kill_programs FILE: ends whatever still runs that program file.
kill_programs() {
  local pid
  for pid in $(pids_of_program "$1"); do kill -KILL "$pid" 2>/dev/null; done
  return 0
}

# kill_pid_file FILE: ends the process whose pid a program started as the unprivileged user
# wrote there (runuser does not pass a signal on to it).
kill_pid_file() {
  [ -s "$1" ] && kill -TERM "$(cat "$1")" 2>/dev/null && sleep 0.3
  return 0
}

# How many windows the server has, all the way down.
window_count() { xwininfo -root -tree | grep -c '^ *0x'; }
