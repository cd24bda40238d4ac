#!/usr/bin/env bash
# Tavik.scr under Wine on two real monitors: a Xephyr of two screens joined by Xinerama, a
# 1024x768 one on the left and an 800x600 one on the right of it, which Wine's X11 driver reports
# as two display monitors. Usage: monitors_under_wine.sh LAYOUT.CHECK, where LAYOUT is
#   side           the left monitor is the primary: Wine puts it at 0,0 and the right one at
#                  1024,0
#   primary_right  the right monitor is the primary (the X11 driver's PrimaryMonitor setting):
#                  Wine puts it at 0,0 and the left one at -1024,0, left of the origin
# and CHECK is
#   covered        Wine reports the two monitors so, and the saver makes its windows at their
#                  rectangles; a saver window covers each on the X screen, and each shows the
#                  saver's picture, moving; a key then ends it
#   move_on_left, move_on_right, key_on_left, key_on_right
#                  with the pointer on that monitor, a 1-pixel movement, or a key, ends the saver
#                  with status 0
#   sc_screensave, sc_close
#                  WM_SYSCOMMAND with SC_SCREENSAVE or SC_CLOSE, sent to every saver window by
#                  another program, is answered by the saver itself (its default handling never
#                  sees it, so that no second saver is started and no window closed); both
#                  windows stay, it runs on, and a key then ends it
#   wm_close       WM_CLOSE, posted by another program to one saver window only (the one not in
#                  the foreground), as taskkill without /f posts it, ends the saver on both
#                  monitors with status 0, and the pointer is shown again
# The environment names the programs: TAVIK_SCR (Tavik.scr) and WINDOW_PROBE (window_probe.exe).
# Each run has its own Xvfb and Xephyr (on free displays), openbox and Wine prefix; all of them
# are gone when the script ends.
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tools/wine-prefix.sh
source "$here/../../tools/wine-prefix.sh"
# shellcheck source=tests/e2e-lib.sh
source "$here/../e2e-lib.sh"
# shellcheck source=tests/win32/wine_session.sh
source "$here/wine_session.sh"
# shellcheck source=tests/x11/saver_checks.sh
source "$here/../x11/saver_checks.sh"

: "${TAVIK_SCR:?}" "${WINDOW_PROBE:?}"
layout=${1%%.*}
check=${1#*.}
fail_context=$1
e2e_begin

# The monitors on the X screen, as WxH+X+Y; Wine's coordinates differ by layout, X's do not.
declare -A monitor=([left]=1024x768+0+0 [right]=800x600+1024+0)
case $layout in
  side)
    wine_monitors=$'0,0,1024,768 primary\n1024,0,1824,600'
    settings=()
    ;;
  primary_right)
    wine_monitors=$'-1024,0,0,768\n0,0,800,600 primary'
    # The setting counts the X server's Xinerama screens from 0; the right one is 1.
    settings=('HKCU\Software\Wine\X11 Driver' PrimaryMonitor 1)
    ;;
  *) fail "unknown layout $layout" ;;
esac

# Wine's trace of the saver's calls to CreateWindowExW and DefWindowProcW shows where it put its
# windows, in Wine's coordinates, and that the commands it answers itself missed its default
# handling.
traced=()
case $check in
  covered|sc_*)
    settings+=('HKCU\Software\Wine\Debug' RelayInclude 'user32.CreateWindowExW;user32.DefWindowProcW')
    traced=(env WINEDEBUG=+relay)
    ;;
esac

# Xephyr shows its two screens as windows of a host display.
start_display 2048x1024
start_x_server Xephyr +xinerama -extension RANDR -screen 1024x768 -screen 800x600
start_window_manager
start_wine_prefix "${settings[@]}"

# centre NAME: the X coordinates of the monitor's centre.
centre() {
  local geometry=${monitor[$1]} w h x y
  w=${geometry%%x*} geometry=${geometry#*x}
  h=${geometry%%+*} geometry=${geometry#*+}
  x=${geometry%%+*} y=${geometry#*+}
  echo "$(( x + w / 2 )) $(( y + h / 2 ))"
}

# window_over NAME: a saver window is shown at exactly that monitor's place and size.
window_over() {
  local geometry=${monitor[$1]}
  local place=${geometry#*+}
  saver_window_at "${place/+/,}" "${geometry%%+*}"
}

# windows_made: the rectangles of the saver windows that the saver created, as LEFT,TOP,RIGHT,BOTTOM
# in Wine's coordinates, from the trace of CreateWindowExW (extended style, class, title, style,
# x, y, width, height, ... in hexadecimal).
windows_made() {
  local x y w h
  grep -o 'CreateWindowExW([^)]*L"TavikSaver"[^)]*)' "$work/saver.log" |
    while IFS=, read -r _ _ _ _ x y w h _; do
      x=$(( 16#$x )) y=$(( 16#$y )) w=$(( 16#$w )) h=$(( 16#$h ))
      (( x >= 1 << 31 )) && x=$(( x - (1 << 32) ))
      (( y >= 1 << 31 )) && y=$(( y - (1 << 32) ))
      echo "$x,$y,$(( x + w )),$(( y + h ))"
    done
}

both_covered() {
  wait_until "$patience_s" window_over left || fail "no saver window over the left monitor, ${monitor[left]}"
  wait_until "$patience_s" window_over right || fail "no saver window over the right monitor, ${monitor[right]}"
}

case $check in
  move_on_*|key_on_*)
    on=${check##*_on_}
    [ -n "${monitor[$on]:-}" ] || fail "no monitor $on"
    # Put there before the saver starts, it is where each saver sees the pointer first.
    # shellcheck disable=SC2046  # the two coordinates
    xdotool mousemove $(centre "$on") || fail "cannot move the pointer onto the $on monitor"
    ;;
esac

start_tavik "${traced[@]}" wine "$TAVIK_SCR" /s
both_covered

case $check in
  covered)
    seen=$(wine "$WINDOW_PROBE" monitors 2>/dev/null | tr -d '\r' | sort)
    echo "monitors as Wine reports them: $(tr '\n' ' ' <<<"$seen")"
    [ "$seen" = "$(sort <<<"$wine_monitors")" ] ||
      fail "Wine reports the monitors as $(tr '\n' ' ' <<<"$seen"), not as $(tr '\n' ' ' <<<"$wine_monitors")"
    made=$(windows_made | sort -u)
    echo "the saver's windows, as it made them: $(tr '\n' ' ' <<<"$made")"
    [ "$made" = "$(sort <<<"${wine_monitors// primary/}")" ] ||
      fail "the saver made its windows at $(tr '\n' ' ' <<<"$made"), not at the monitors"
    saver_windows_seen | sed 's/^/a saver window on X: /'
    for on in left right; do
      wait_until "$patience_s" area_shows_saver "${monitor[$on]}" "$work/$on.a.png" ||
        fail "the $on monitor: $why_not"
      echo "the $on monitor, ${monitor[$on]}:"
      colour_counts "$work/$on.a.png" | sed 's/^/  /'
      wait_until "$patience_s" area_changed_after 0.5 "${monitor[$on]}" "$work/$on.a.png" \
        "$work/$on.b.png" || fail "the $on monitor's picture did not move"
    done
    saver_running || fail "the saver ended by itself"
    expect_input_ends key space
    ;;
  move_on_*)
    saver_running || fail "the saver ended before the input"
    expect_input_ends mousemove_relative -- 1 0
    ;;
  key_on_*)
    saver_running || fail "the saver ended before the input"
    expect_input_ends key a
    ;;
  sc_screensave|sc_close)
    command=${check#sc_}
    answers=$(wine "$WINDOW_PROBE" syscommand "$command" 2>/dev/null | tr -d '\r') ||
      fail "the probe could not send SC_${command^^}: $answers"
    echo "$answers"
    [ "$answers" = $'window 0 answered 0\nwindow 1 answered 0' ] ||
      fail "not both saver windows answered SC_${command^^} with 0: $answers"
    # What the default handling does comes before SendMessage returns, so it has been done.
    saver_running || fail "the saver ended on SC_${command^^}"
    for on in left right; do
      window_over "$on" || fail "the $on monitor's saver window went on SC_${command^^}"
    done
    code=$([ "$command" = close ] && echo 0000f060 || echo 0000f140)
    ! grep -q "DefWindowProcW([0-9a-f]*,00000112,$code," "$work/saver.log" ||
      fail "SC_${command^^} went on to DefWindowProc: $(grep "00000112,$code," "$work/saver.log" | head -n 1)"
    # The trace does show the default handling's other calls: the check would see it.
    grep -q 'Call user32.DefWindowProcW(' "$work/saver.log" || fail "Wine traced no call to DefWindowProcW"
    expect_input_ends key a
    ;;
  wm_close)
    t=$(now_ms)
    seen=$(wine "$WINDOW_PROBE" close 2>/dev/null | tr -d '\r') || fail "the probe could not post WM_CLOSE: $seen"
    echo "$seen"
    [ "$seen" = "closed 1 of 2 saver windows, not the foreground one" ] ||
      fail "WM_CLOSE did not go to one of two saver windows, not the foreground one: $seen"
    expect_end "$t" 0
    seen=$(wine "$WINDOW_PROBE" cursor 2>/dev/null | tr -d '\r')
    [ "$seen" = visible ] || fail "the pointer is $seen after the end"
    echo "one window asked to close: the saver ended on both monitors, the pointer shown"
    ;;
  *)
    fail "unknown check $check"
    ;;
esac
