# shellcheck shell=bash
# shellcheck disable=SC2154  # work comes from tests/e2e-lib.sh
# What the tests of tavik under a host (a screen saver daemon, or a window standing in for one)
# add to tests/e2e-lib.sh, which they source first: pictures of part of the screen, the
# processes of one program file, and the windows on the server.

# crop_shot FILE AREA: a screenshot of the area WxH+X+Y of the root window.
crop_shot() { import -window root -crop "$2" +repage "$1" 2>/dev/null || fail "no screenshot"; }

# expect_bubbles_at AREA WHAT: the bubbles cover the area WxH+X+Y of the screen, once the
# saver has drawn there, and move.
expect_bubbles_at() {
  wait_until "$patience_s" area_shows_saver "$1" "$work/a.png" ||
    fail "$2: $(head -c 200 <<<"$why_not")"
  wait_until "$patience_s" area_changed_after 1 "$1" "$work/a.png" "$work/b.png" ||
    fail "$2: the area did not change in $patience_s s"
}
area_shows_saver() { crop_shot "$2" "$1" && shows_saver "$2"; }
area_changed_after() {
  sleep "$1"
  crop_shot "$4" "$2"
  pictures_differ "$3" "$4"
}

# saver_window_of PID: the window the process was told to draw in.
saver_window_of() { tr '\0' '\n' <"/proc/$1/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p'; }

# window_area WINDOW: its place on the screen, as WxH+X+Y.
window_area() {
  xwininfo -id "$1" 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2}
    /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print w "x" h "+" x "+" y}'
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

# wait_gone PID: waits for a process that is not the script's child to end; prints how many ms
# that took, or fails (status 1) after the tests' patience.
wait_gone() {
  local since
  since=$(now_ms)
  wait_until "$patience_s" process_gone "$1" || return 1
  echo $(( $(now_ms) - since ))
}

# kill_programs FILE: ends whatever still runs that program file.
kill_programs() {
  local pid
  for pid in $(pids_of_program "$1"); do kill -KILL "$pid" 2>/dev/null; done
  return 0
}

# How many windows the server has, all the way down.
window_count() { xwininfo -root -tree | grep -c '^ *0x'; }
