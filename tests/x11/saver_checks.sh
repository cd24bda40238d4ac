# shellcheck shell=bash
# Sourced by the tests that run tavik under a host: a screen saver daemon, or a window that
# stands in for one. They look at the real screen and the real processes.

# Ends the test, with what the saver said on stderr ($work/stderr; the test sets work).
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/stderr" ] && sed 's/^/  saver: /' "$work/stderr" >&2
  exit 1
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The colours of an image, as "#RRGGBB" words, sorted, on one line.
colours_of() {
  convert "$@" -format '%c' histogram:info:- | grep -o '#[0-9A-F]\{6\}' | sort | tr '\n' ' '
}

# Screenshots the root window to $1, or the area $2 (WxH+X+Y) of it.
shoot() {
  if [ -n "${2:-}" ]; then
    import -window root -crop "$2" +repage "$1"
  else
    import -window root "$1"
  fi
}

# Whether the saver's picture is in the area: only navy, cyan and white, and moving.
# Usage: expect_bubbles DIR WHAT [AREA].
expect_bubbles() {
  local dir=$1 what=$2 area=${3:-} colours differing
  shoot "$dir/a.png" "$area"
  sleep 1
  shoot "$dir/b.png" "$area"
  colours=$(colours_of "$dir/a.png")
  [ "$colours" = "#000080 #00FFFF #FFFFFF " ] || fail "$what: colours $colours"
  differing=$(compare -metric AE "$dir/a.png" "$dir/b.png" null: 2>&1)
  (( ${differing%% *} > 0 )) || fail "$what: two screenshots a second apart are the same"
}

# The processes running the program file $1, one pid a line.
pids_of_program() {
  local exe dir
  exe=$(readlink -f "$1")
  for dir in /proc/[0-9]*; do
    [ "$(readlink "$dir/exe" 2>/dev/null)" = "$exe" ] && echo "${dir#/proc/}"
  done
  return 0
}

# Waits up to $2 seconds for the program file $1 to be running; prints its pid.
wait_program() {
  local pid="" deadline=$(( $(now_ms) + $2 * 1000 ))
  while [ -z "$pid" ] && (( $(now_ms) < deadline )); do
    pid=$(pids_of_program "$1" | head -n 1)
    [ -n "$pid" ] || sleep 0.05
  done
  [ -n "$pid" ] && echo "$pid"
}

# Waits for the process $1 to be gone; prints how many ms that took, at most $2.
wait_gone() {
  local since limit=$2
  since=$(now_ms)
  while [ -d "/proc/$1" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; do
    (( $(now_ms) - since > limit )) && return 1
    sleep 0.01
  done
  echo $(( $(now_ms) - since ))
}

# How many windows the server has, all the way down.
window_count() {
  xwininfo -root -tree | grep -c '^ *0x'
}
