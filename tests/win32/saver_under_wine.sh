#!/usr/bin/env bash
# Runs Tavik.scr under Wine in a virtual X display of its own and checks one behaviour of it:
#   saver_under_wine.sh SCR CHECK [ARGS FOR THE SAVER...]
# CHECK:
#   screen[:WIDTHxHEIGHT]
#           on a screen of that size (1024x768 unless given), the window covers the screen; the picture is navy with cyan and white bubbles, and
#           it moves; a key then ends it
#   key | alt | button | wheel | move
#           that input ends the saver: the process is gone, with status 0
#   still   the platform's own report of the unmoved pointer, which follows the saver's report
#           of where it was at the start, does not end the saver
#   release a key released without its press does not end the saver; a key then does
#   style   the window has no border, title bar or frame, is topmost and is titled "Form1"
#   pointer the pointer is hidden while the saver runs and shown again after a key ends it
#   foreground
#           another program (notepad) taking the activation ends the saver with status 0, and
#           the pointer is shown again
#   second  a second copy started while the saver runs ends at once with status 0, showing no
#           window, and the first goes on
#   close   Wine's taskkill without /f, which asks the program's windows to close, ends the saver
#           with status 0, and the pointer is shown again
#   resize  on an 800x600 screen (a resizable Xephyr) grown to 1280x1024 from outside (xrandr),
#           the saver starts again at the new size, without ending, and keeps the keyboard; a
#           key then ends it
#   resolution
#           on the same screen, a Windows program (the probe) changes the resolution through
#           ChangeDisplaySettingsEx, to 1280x1024 and then to 640x480: each time the saver
#           follows, without ending: its window covers the new screen, all of it shows the
#           saver, and it keeps the keyboard; a key then ends it
# WINDOW_PROBE names tests/win32/window_probe.exe, which style, pointer, foreground, close, resize
# and resolution run beside the saver.
# Each run has its own Xvfb (on a free display), its own openbox and its own Wine prefix, so
# CTest can run these in parallel; all of them are gone when the script ends.
set -euo pipefail

scr=$(readlink -f "$1")
check=$2
shift 2
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tools/wine-prefix.sh
source "$here/../../tools/wine-prefix.sh"
# shellcheck source=tests/e2e-lib.sh
source "$here/../e2e-lib.sh"
# shellcheck source=tests/win32/wine_session.sh
source "$here/wine_session.sh"

width=1024
height=768
if [[ $check == *:* ]]; then
  size=${check#*:}
  check=${check%%:*}
  width=${size%x*}
  height=${size#*x}
fi
fail_context=$check
e2e_begin

if [ "$check" = resize ] || [ "$check" = resolution ]; then
  start_display 1280x1024
  start_x_server Xephyr -screen 800x600 -resizeable
else
  start_display "${width}x${height}"
fi

start_window_manager
start_wine_prefix

# For "still", Wine traces the messages it dispatches, to show that its own report came.
if [ "$check" = still ]; then
  start_tavik env WINEDEBUG=+message wine "$scr" "$@"
else
  start_tavik wine "$scr" "$@"
fi

# covers WIDTHxHEIGHT: a saver window of that size at the origin is shown; window is set to it.
covers() { saver_window_at 0,0 "$1" && window=$shown_window; }

# drawn_within WIDTHxHEIGHT: that much of the screen, from its origin, shows the saver's picture.
drawn_within() {
  import -window root -crop "$1+0+0" +repage "$work/a.png" 2>/dev/null || fail "no screenshot"
  ! saver_colours_wrong "$work/a.png" >/dev/null
}

case $check in
  screen)
    geometry=$(xdotool getwindowgeometry "$window")
    echo "$geometry"
    echo "$geometry" | has_match "Position: 0,0" || fail "window not at the screen's origin: $geometry"
    echo "$geometry" | has_match "Geometry: ${width}x${height}" || fail "window does not cover the ${width}x${height} screen: $geometry"
    expect_bubbles_moving 0.5
    saver_running || fail "the saver ended by itself"
    expect_input_ends key space
    ;;
  key)
    expect_input_ends key a
    ;;
  alt)
    expect_input_ends key Alt_L
    ;;
  button)
    expect_input_ends mousedown 1
    xdotool mouseup 1
    ;;
  wheel)
    expect_input_ends click 4
    ;;
  move)
    expect_input_ends mousemove_relative -- 1 0
    ;;
  still)
    # When a window appears under the pointer, Wine sends it a WM_MOUSEMOVE of its own, at the
    # place the saver has already recorded. (A warp of the pointer to where it is gives X's
    # motion event but no second WM_MOUSEMOVE, so this is the repeated report there is.)
    wait_until "$patience_s" grep -q 'L"Form1".*WM_MOUSEMOVE dispatched' "$work/saver.log" ||
      fail "Wine sent no movement report of its own; nothing was checked"
    reports=$(grep -c 'L"Form1".*WM_MOUSEMOVE dispatched' "$work/saver.log" || true)
    saver_running || fail "a report at the first position ended the saver"
    echo "the saver goes on after $reports report(s) of the unmoved pointer"
    expect_input_ends key a
    ;;
  release)
    xdotool keyup a
    sleep 0.5
    saver_running || fail "a key release alone ended the saver"
    expect_input_ends key a
    ;;
  style)
    seen=$(wine "${WINDOW_PROBE:?}" style 2>/dev/null | tr -d '\r') || fail "no saver window: $seen"
    echo "$seen"
    [ "$seen" = "title=Form1 popup=1 border=0 caption=0 frame=0 sysmenu=0 topmost=1" ] ||
      fail "the window is not a borderless topmost popup titled Form1: $seen"
    expect_input_ends key a
    ;;
  pointer)
    seen=$(wine "${WINDOW_PROBE:?}" cursor 2>/dev/null | tr -d '\r')
    [ "$seen" = hidden ] || fail "the pointer is $seen while the saver runs"
    expect_input_ends key a
    seen=$(wine "${WINDOW_PROBE:?}" cursor 2>/dev/null | tr -d '\r')
    [ "$seen" = visible ] || fail "the pointer is $seen after the end"
    echo "pointer hidden while running, visible after"
    ;;
  foreground)
    t=$(now_ms)
    wine notepad >"$work/notepad.log" 2>&1 &
    on_cleanup stop_process $!
    expect_end "$t" 0
    seen=$(wine "${WINDOW_PROBE:?}" cursor 2>/dev/null | tr -d '\r')
    [ "$seen" = visible ] || fail "the pointer is $seen after the end"
    echo "notepad took the activation: the saver ended, the pointer shown"
    ;;
  second)
    t=$(now_ms)
    status=0
    timeout "$patience_s" wine "$scr" "$@" 2>"$work/second.log" || status=$?
    echo "the second copy ended in $(( $(now_ms) - t )) ms with status $status"
    [ "$status" -eq 0 ] || fail "the second copy's status is $status"
    saver_running || fail "the first copy ended with the second"
    shown=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | wc -l)
    [ "$shown" -eq 1 ] || fail "$shown saver windows shown, not the first copy's one"
    expect_input_ends key a
    ;;
  close)
    t=$(now_ms)
    seen=$(wine taskkill /im "$(basename "$scr")" 2>&1 | tr -d '\r') || fail "taskkill: $seen"
    echo "$seen"
    expect_end "$t" 0
    seen=$(wine "${WINDOW_PROBE:?}" cursor 2>/dev/null | tr -d '\r')
    [ "$seen" = visible ] || fail "the pointer is $seen after the end"
    echo "asked to close: the saver ended, the pointer shown"
    ;;
  resize)
    xrandr -s 1280x1024 || fail "xrandr -s 1280x1024"
    wait_until "$patience_s" covers 1280x1024 || fail "no saver window over 1280x1024 at 0,0; seen: $(saver_windows_seen)"
    saver_running || fail "the saver ended when the screen grew"
    wait_until "$patience_s" eval '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]' ||
      fail "the saver window does not have the focus"
    # Wine reports the new size to a program started now, but of the saver's grown window it
    # draws nothing beyond the 800x600 that its process started with (a change through
    # ChangeDisplaySettingsEx, below, is drawn whole), so what shows of the saver is judged there.
    echo "monitors as Wine reports them: $(wine "${WINDOW_PROBE:?}" monitors 2>/dev/null | tr -d '\r' | tr '\n' ' ')"
    wait_until "$patience_s" drawn_within 800x600 || fail "$(saver_colours_wrong "$work/a.png")"
    saver_running || fail "the saver ended when the screen grew"
    expect_input_ends key a
    ;;
  resolution)
    for size in 1280x1024 640x480; do
      t=$(now_ms)
      seen=$(wine "${WINDOW_PROBE:?}" resolution "${size%x*}" "${size#*x}" 2>/dev/null | tr -d '\r') ||
        fail "ChangeDisplaySettingsEx to $size: $seen"
      wait_until "$patience_s" covers "$size" ||
        fail "no saver window over $size at 0,0; seen: $(saver_windows_seen)"
      wait_until "$patience_s" drawn_within "$size" || fail "at $size: $(saver_colours_wrong "$work/a.png")"
      echo "at $size in $(( $(now_ms) - t )) ms; monitors as Wine reports them:" \
        "$(wine "${WINDOW_PROBE:?}" monitors 2>/dev/null | tr -d '\r' | tr '\n' ' ')"
      saver_running || fail "the saver ended at the new resolution $size"
      wait_until "$patience_s" eval '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]' ||
        fail "the saver window at $size does not have the focus"
    done
    expect_input_ends key a
    ;;
  *)
    fail "unknown check $check"
    ;;
esac
