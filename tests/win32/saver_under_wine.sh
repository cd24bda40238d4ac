#!/usr/bin/env bash
# Runs Tavik.scr under Wine in a virtual X display of its own and checks one behaviour of it:
#   saver_under_wine.sh SCR CHECK [ARGS FOR THE SAVER...]
# CHECK:
#   screen[:WIDTHxHEIGHT]
#           on a screen of that size (1024x768 unless given), the window covers the screen; the picture is navy with cyan and white bubbles, and
#           it moves; a key then ends it
#   key | alt | button | wheel | move
#           that input ends the saver: the process is gone within a second, with status 0
#   still   the platform's own report of the unmoved pointer, which follows the saver's report
#           of where it was at the start, does not end the saver
# Each run has its own Xvfb (on a free display), its own openbox and its own Wine prefix, so
# CTest can run these in parallel; all of them are gone when the script ends.
set -euo pipefail

scr=$(readlink -f "$1")
check=$2
shift 2
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tools/wine-prefix.sh
source "$here/../../tools/wine-prefix.sh"
# shellcheck source=tools/virtual-display.sh
source "$here/../../tools/virtual-display.sh"

width=1024
height=768
if [[ $check == *:* ]]; then
  size=${check#*:}
  check=${check%%:*}
  width=${size%x*}
  height=${size#*x}
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tavik-e2e.XXXXXX")
wm_pid=""
saver_pid=""
prefix=""

cleanup() {
  set +e
  [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null
  [ -n "$prefix" ] && tavik_wine_prefix_drop "$prefix"
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  stop_virtual_display
  rm -rf -- "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($check): $FAILMSG" >&2
  if [ -f "$work/saver.log" ] && [ -s "$work/saver.log" ]; then
    echo "--- saver output" >&2
    tail -n 20 "$work/saver.log" >&2
  fi
  exit 1
}
die() { FAILMSG=$1; fail; }

now_ms() { date +%s%3N; }

start_virtual_display "${width}x${height}" "$work" || die "no virtual display"

# A window manager, as a Windows program expects a shell that focuses and maximises it.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

prefix=$(tavik_wine_prefix_new) || die "no Wine prefix"
export WINEPREFIX=$prefix

# For "still", Wine traces the messages it dispatches, to show that its own report came.
if [ "$check" = still ]; then
  WINEDEBUG=+message wine "$scr" "$@" >"$work/saver.log" 2>&1 &
else
  wine "$scr" "$@" >"$work/saver.log" 2>&1 &
fi
saver_pid=$!

window=""
for _ in $(seq 1 300); do
  window=$(xdotool search --name '^Form1$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'IsViewable' && break
  window=""
  kill -0 "$saver_pid" 2>/dev/null || die "the saver ended before showing its window"
  sleep 0.05
done
[ -n "$window" ] || die "no window titled Form1 within 15 s"
# Let the first frames and the window manager's focus settle.
sleep 1

running() { kill -0 "$saver_pid" 2>/dev/null; }

# Waits at most $1 ms for the saver to end; sets ended_ms to how long it took.
wait_end() {
  local limit=$1 start
  start=$(now_ms)
  while running; do
    if [ $(( $(now_ms) - start )) -gt "$limit" ]; then
      ended_ms=""
      return 1
    fi
    sleep 0.01
  done
  ended_ms=$(( $(now_ms) - start ))
  local status=0
  wait "$saver_pid" || status=$?
  saver_pid=""
  [ "$status" -eq 0 ] || die "the saver ended with status $status"
}

shot() { import -window root "$1" 2>/dev/null || die "no screenshot"; }

# "count colour" lines for a picture, most frequent first.
colours() { convert "$1" -format %c histogram:info:- | sed -E 's/^ *([0-9]+):.*(#[0-9A-F]{6}).*/\1 \2/' | sort -rn; }

ends_within_a_second() {
  wait_end 1000 || die "still running a second after the $1"
  echo "ended ${ended_ms} ms after the $1"
}

case $check in
  screen)
    geometry=$(xdotool getwindowgeometry "$window")
    echo "$geometry"
    echo "$geometry" | grep -q "Position: 0,0" || die "window not at the screen's origin: $geometry"
    echo "$geometry" | grep -q "Geometry: ${width}x${height}" || die "window does not cover the ${width}x${height} screen: $geometry"
    shot "$work/a.png"
    sleep 0.5
    shot "$work/b.png"
    colours "$work/a.png" >"$work/colours"
    cat "$work/colours"
    others=$(awk '$2 != "#000080" && $2 != "#00FFFF" && $2 != "#FFFFFF"' "$work/colours")
    [ -z "$others" ] || die "colours beyond navy, cyan and white: $others"
    [ "$(awk 'NR==1 {print $2}' "$work/colours")" = "#000080" ] || die "the picture is not mostly navy"
    grep -q '#00FFFF' "$work/colours" || die "no cyan bubble rings"
    grep -q '#FFFFFF' "$work/colours" || die "no white highlights"
    changed=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)
    echo "pixels changed in 0.5 s: $changed"
    [ "${changed%% *}" -gt 0 ] 2>/dev/null || die "the picture does not move"
    running || die "the saver ended by itself"
    xdotool key space
    ends_within_a_second "key"
    ;;
  key)
    xdotool key a
    ends_within_a_second "key press"
    ;;
  alt)
    xdotool key Alt_L
    ends_within_a_second "lone Alt"
    ;;
  button)
    xdotool mousedown 1
    ends_within_a_second "button press"
    xdotool mouseup 1
    ;;
  wheel)
    xdotool click 4
    ends_within_a_second "wheel turn"
    ;;
  move)
    xdotool mousemove_relative -- 1 0
    ends_within_a_second "1-pixel movement"
    ;;
  still)
    # When a window appears under the pointer, Wine sends it a WM_MOUSEMOVE of its own, at the
    # place the saver has already recorded. (A warp of the pointer to where it is gives X's
    # motion event but no second WM_MOUSEMOVE, so this is the repeated report there is.)
    reports=$(grep -c 'L"Form1".*WM_MOUSEMOVE dispatched' "$work/saver.log" || true)
    [ "$reports" -ge 1 ] || die "Wine sent no movement report of its own; nothing was checked"
    running || die "a report at the first position ended the saver"
    echo "the saver goes on after $reports report(s) of the unmoved pointer"
    xdotool key a
    ends_within_a_second "key press"
    ;;
  *)
    die "unknown check $check"
    ;;
esac
