#!/usr/bin/env bash
# The full-screen saver on a screen of several RandR monitors: one saver for each monitor, at its
# size and clipped at its edges, navy where no monitor shows, following monitors that come, go or
# grow while it runs, and ended, all of it, by one input. Judged on screenshots of the root.
# Usage: monitors.sh CASE. The environment names the programs: TAVIK, TAVIK_STATS, X11_PROBE,
# X11_HOSTILE.
set -uo pipefail
# shellcheck source=tests/e2e-lib.sh
source "$(dirname "$0")/../e2e-lib.sh"

: "${TAVIK:?}" "${TAVIK_STATS:?}" "${X11_PROBE:?}" "${X11_HOSTILE:?}"
fail_context=${1:-}
e2e_begin

# set_monitor NAME WxH+X+Y [OUTPUT]: a monitor of that geometry (at one pixel a millimetre),
# with the screen's one output or none. The server refuses to change a monitor in place: one of
# that name goes first.
set_monitor() {
  local geometry=$2 w h rest
  w=${geometry%%x*} rest=${geometry#*x} h=${rest%%+*}
  xrandr --delmonitor "$1" >/dev/null 2>&1
  xrandr --setmonitor "$1" "$w/${w}x$h/$h${geometry#"${w}x${h}"}" "${3:-none}" >/dev/null ||
    fail "xrandr --setmonitor $1 $geometry"
}

# An Xvfb of SIZE (WxH) split into the monitors MONITOR=WxH+X+Y ...; the first one takes the
# screen's output, so that the server's own monitor of the whole screen makes way.
start_monitors() {
  start_x_server Xvfb -screen 0 "$1x24"
  local first=1 monitor
  for monitor in "${@:2}"; do
    if (( first )); then set_monitor "${monitor%%=*}" "${monitor#*=}" screen; first=0
    else set_monitor "${monitor%%=*}" "${monitor#*=}"
    fi
  done
  xrandr --listmonitors | sed 's/^/  /'
}

shown() { wait_for_window Form1; wait_until "$patience_s" keyboard_taken || fail "the saver has not taken the keyboard"; }

# pixels PICTURE AREA: the colour of each pixel of the area WxH+X+Y, "x,y #RRGGBB" a line, in
# the picture's coordinates.
pixels() {
  convert "$1" -crop "$2" +repage -depth 8 txt:- |
    sed -nE "s/^([0-9]+),([0-9]+):.*(#[0-9A-F]{6}).*/\1 \2 \3/p" |
    awk -v area="$2" '{ split(area, a, /[x+]/); print $1 + a[3] "," $2 + a[4], $3 }'
}

# across_seam PICTURE X TOP BOTTOM: how many pieces of ring or highlight cross the vertical
# seam between the columns X-1 and X, in the rows TOP to BOTTOM-1: a painted pixel left of it
# with a painted one right of it in the same row or the next one. Rows in a run count as one.
across_seam() {
  pixels "$1" "2x$(( $4 - $3 ))+$(( $2 - 1 ))+$3" | awk -v seam="$2" '
    { split($1, p, ","); if ($2 != "#000080") painted[p[1] == seam - 1 ? "l" : "r", p[2]] = 1 }
    END {
      pieces = 0; run = 0
      for (y = '"$3"'; y < '"$4"'; y++) {
        across = painted["l", y] && (painted["r", y - 1] || painted["r", y] || painted["r", y + 1])
        if (across && !run) pieces++
        run = across
      }
      print pieces
    }'
}

# area_colours PICTURE AREA: colour_counts of the area WxH+X+Y.
area_colours() { convert "$1" -crop "$2" +repage "$work/crop.png" && colour_counts "$work/crop.png"; }

# not_navy PICTURE AREA: how many pixels of the area are not navy.
not_navy() { area_colours "$1" "$2" | awk '$2 != "#000080" { n += $1 } END { print n + 0 }'; }

# has_rings PICTURE AREA: whether bubble rings show in the area.
has_rings() { area_colours "$1" "$2" | has_match '#00FFFF'; }

# expect_layout SHOTS SEAMS UNCOVERED MONITORS: takes SHOTS screenshots half a second apart and
# holds each to the layout: no ring or highlight across a seam of SEAMS ("X:TOP:BOTTOM ..."),
# nothing but navy in the areas UNCOVERED ("WxH+X+Y ..."), only the saver's colours, and rings on
# each of MONITORS ("WxH+X+Y ..."). Prints the figures.
expect_layout() {
  local shots=$1 seams=$2 uncovered=$3 monitors=$4 shot seam area n crossing=0 strip=0
  for (( shot = 1; shot <= shots; shot++ )); do
    screenshot "$work/shot.png"
    shows_saver_colours "$work/shot.png" || fail "shot $shot: $why_not"
    for seam in $seams; do
      # shellcheck disable=SC2086  # X:TOP:BOTTOM, as three arguments
      n=$(across_seam "$work/shot.png" ${seam//:/ })
      crossing=$(( crossing + n ))
      (( n == 0 )) || cp "$work/shot.png" "$work/crossing-$shot.png"
    done
    for area in $uncovered; do
      strip=$(( strip + $(not_navy "$work/shot.png" "$area") ))
    done
    for area in $monitors; do
      has_rings "$work/shot.png" "$area" || fail "shot $shot: no bubble on the monitor $area"
    done
    sleep 0.5
  done
  echo "  $shots screenshots: $crossing pieces across the seams, $strip pixels where no monitor shows"
  (( crossing == 0 )) || fail "$crossing pieces of bubbles across the seams $seams"
  (( strip == 0 )) || fail "$strip pixels painted where no monitor shows ($uncovered)"
}

# expect_spread AREA: the bubbles of the monitor AREA (WxH+X+Y) come into its bottom right
# quarter: its saver has the monitor's whole size.
expect_spread() {
  local w=${1%%x*} rest=${1#*x} h x y
  h=${rest%%+*} rest=${rest#*+} x=${rest%%+*} y=${rest#*+}
  wait_until "$patience_s" eval 'screenshot "$work/spread.png" &&
    has_rings "$work/spread.png" "$(( w / 2 ))x$(( h / 2 ))+$(( x + w / 2 ))+$(( y + h / 2 ))"' ||
    fail "no bubble in the bottom right quarter of the monitor $1"
}

# stats_of [NAME]: the seconds that the saver of the monitor NAME showed, from tavik-stats'
# report; without a name, the one saver's, which the report names no monitor for.
stats_of() {
  sed -nE "s/^tavik-stats: [0-9]+ ticks in ([0-9.]+) s${1:+ on $1}\$/\1/p" "$work/saver.log"
}

case_two_monitors() {
  # The layout of a desk with a 1920x1080 and a 1280x1024 monitor side by side: B leaves a strip
  # of 56 rows under it that no monitor shows.
  start_monitors 3200x1080 A=1920x1080+0+0 B=1280x1024+1920+0
  start_saver "$TAVIK"
  shown
  expect_layout 12 "1920:0:1024" "1280x56+1920+1024" "1920x1080+0+0 1280x1024+1920+0"
  expect_spread 1920x1080+0+0
  expect_spread 1280x1024+1920+0
  expect_input_ends key a
}

case_three_monitors() {
  # Three of different sizes, two seams, and areas under two of them that no monitor shows; a
  # click ends all three.
  start_monitors 2624x1200 A=1024x768+0+0 B=800x600+1024+0 C=800x1200+1824+0
  start_saver "$TAVIK"
  shown
  expect_layout 12 "1024:0:600 1824:0:600" "1024x432+0+768 800x600+1024+600" \
    "1024x768+0+0 800x600+1024+0 800x1200+1824+0"
  expect_spread 800x600+1024+0
  expect_spread 800x1200+1824+0
  expect_input_ends click 1
}

# ends_on_key_with_report: a key ends the savers; tavik-stats has said how long each showed.
ends_on_key_with_report() {
  expect_input_ends key a
  sed 's/^/  /' "$work/saver.log"
}

case_pointer_moves() {
  # A move of the pointer ends every saver, wherever it is: on the second monitor, from one
  # monitor onto another, and in the strip that no monitor shows. Each round: where the pointer
  # is at the start, where it goes.
  start_monitors 3200x1080 A=1920x1080+0+0 B=1280x1024+1920+0
  local round from to
  for round in "2500,500 2501,500" "1900,500 1950,500" "2500,1050 2500,1051" "100,100 100,101"; do
    read -r from to <<<"$round"
    xdotool mousemove "${from%,*}" "${from#*,}"
    start_saver "$TAVIK"
    shown
    sleep 0.5
    saver_running || fail "the saver ended with the pointer resting at $from"
    expect_input_ends mousemove "${to%,*}" "${to#*,}"
  done
}

case_monitor_added() {
  # B comes while the saver runs on A alone: it gets its own saver; A's goes on, showing for
  # longer than B's, started later.
  start_monitors 2560x1024 A=1280x1024+0+0
  start_saver "$TAVIK_STATS"
  shown
  expect_layout 2 "" "1280x1024+1280+0" "1280x1024+0+0"
  sleep 2
  set_monitor B 1024x768+1280+0
  expect_spread 1024x768+1280+0
  expect_layout 4 "1280:0:768" "1024x256+1280+768 256x1024+2304+0" "1280x1024+0+0 1024x768+1280+0"
  ends_on_key_with_report
  local a b
  a=$(stats_of A) b=$(stats_of B)
  [ -n "$a" ] && [ -n "$b" ] || fail "no report of both savers"
  awk -v a="$a" -v b="$b" 'BEGIN { exit !(a >= b + 2) }' ||
    fail "A showed for $a s and B for $b s: A's saver was started again"
}

case_monitor_removed() {
  # B goes while the savers run: its area turns navy, A's and C's savers go on.
  start_monitors 2624x1200 A=1024x768+0+0 B=800x600+1024+0 C=800x1200+1824+0
  start_saver "$TAVIK_STATS"
  shown
  expect_spread 800x600+1024+0
  xrandr --delmonitor B >/dev/null || fail "xrandr --delmonitor B"
  expect_layout 6 "1824:0:1200" "1024x432+0+768 800x1200+1024+0" "1024x768+0+0 800x1200+1824+0"
  ends_on_key_with_report
  [ -n "$(stats_of A)" ] && [ -n "$(stats_of C)" ] && [ -z "$(stats_of B)" ] ||
    fail "the savers left are not A's and C's"
}

case_monitor_grown() {
  # B grows from 1280x1024 to 1280x1080: its saver starts again at the new size, and its
  # bubbles come into the rows it gained.
  start_monitors 3200x1080 A=1920x1080+0+0 B=1280x1024+1920+0
  start_saver "$TAVIK"
  shown
  expect_layout 2 "1920:0:1024" "1280x56+1920+1024" "1920x1080+0+0 1280x1024+1920+0"
  set_monitor B 1280x1080+1920+0
  wait_until "$patience_s" eval 'screenshot "$work/grown.png" && has_rings "$work/grown.png" 1280x56+1920+1024' ||
    fail "no bubble in the rows that B gained"
  expect_layout 4 "1920:0:1080" "" "1920x1080+0+0 1280x1080+1920+0"
  expect_input_ends key a
}

case_monitor_window_destroyed() {
  # Another client destroys the window of one monitor's saver: the saver gives the screen back,
  # saying why, as for its main window.
  start_monitors 2048x768 A=1024x768+0+0 B=1024x768+1024+0
  start_saver "$TAVIK"
  shown
  local t
  t=$(now_ms)
  "$X11_HOSTILE" destroy-inside >/dev/null || fail "cannot destroy a monitor's window"
  expect_end "$t" 1
  [ "$(cat "$work/saver.log")" = "tavik: another client destroyed the saver's window" ] ||
    fail "the saver said: $(cat "$work/saver.log")"
}

# monitor_window_back CHILD: the window CHILD is inside Form1 again, at 0,0, 1024x768 and mapped.
monitor_window_back() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  [[ $info == *"Absolute upper-left X:  0"* && $info == *"Absolute upper-left Y:  0"* &&
     $info == *"Width: 1024"* && $info == *"Height: 768"* && $info == *IsViewable* ]] &&
    xwininfo -id "$1" -tree | has_match "Parent window id: $(printf 0x%x "$window") "
}

case_monitor_window_disturbed() {
  # Another client unmaps the window of A's saver, moves it, puts it into the root: it comes
  # back over A, and the savers go on.
  start_monitors 2048x768 A=1024x768+0+0 B=1024x768+1024+0
  start_saver "$TAVIK"
  shown
  local child act
  child=$(xwininfo -id "$window" -children | awk '/^ +0x.* 1024x768\+0\+0 / { print $1 }')
  [ -n "$child" ] || fail "no window inside Form1"
  for act in unmap move reparent; do
    "$X11_HOSTILE" "$act-inside" >/dev/null || fail "cannot $act A's window"
    wait_until "$patience_s" monitor_window_back "$child" ||
      fail "after $act, A's window is not back: $(xwininfo -id "$child" -tree 2>&1 | head -n 4)"
    expect_spread 1024x768+0+0
    saver_running || fail "the saver ended after $act"
  done
  expect_input_ends key a
}

case_no_monitors() {
  # A server without RandR: the whole screen is one monitor.
  start_x_server Xvfb -screen 0 1024x768x24 -extension RANDR
  start_saver "$TAVIK"
  shown
  expect_layout 3 "" "" "1024x768+0+0"
  expect_spread 1024x768+0+0
  expect_input_ends key a
}

# A screen that shrinks under the pointer: the server puts the pointer on what is left of it,
# which is no input of the user's. Each round: the pointer's place, the new size.
case_shrink_under_pointer() {
  start_x_server Xvfb -screen 0 1280x1024x24
  local host=$DISPLAY round x y size
  for round in "512 384 320x240" "512 384 480x640" "1000 700 640x480"; do
    read -r x y size <<<"$round"
    export DISPLAY=$host
    start_x_server Xephyr -screen 1024x768 -resizeable
    xdotool mousemove "$x" "$y"
    start_saver "$TAVIK"
    shown
    xrandr -s "$size" || fail "xrandr -s $size"
    wait_until "$patience_s" eval '[ "$(xwininfo -name Form1 | sed -nE "s/ *-geometry ([0-9x]+).*/\1/p")" = "$size" ]' ||
      fail "the saver does not cover $size"
    sleep 1
    saver_running || fail "the saver ended when the screen shrank to $size under the pointer at $x,$y"
    expect_bubbles_moving 0.5
    expect_input_ends key a
    stop_x_server "$server_pid"
  done
}

case_monitor_gone_under_pointer() {
  # The pointer is on B when the screen shrinks to A alone: the server moves it onto A, whose
  # saver goes on.
  start_x_server Xvfb -screen 0 1280x1024x24
  start_x_server Xephyr -screen 1024x768 -resizeable
  set_monitor A 640x480+0+0
  set_monitor B 384x768+640+0 default
  xrandr --listmonitors 2>/dev/null | sed 's/^/  /'
  xdotool mousemove 900 400
  start_saver "$TAVIK_STATS"
  shown
  sleep 1
  xrandr -s 640x480 || fail "xrandr -s 640x480"
  wait_until "$patience_s" eval '[ "$(xdotool getmouselocation | cut -d" " -f1)" = x:639 ]' ||
    fail "the server did not move the pointer onto A: $(xdotool getmouselocation)"
  sleep 1
  saver_running || fail "the saver ended when the screen shrank under the pointer"
  expect_layout 3 "" "" "640x480+0+0"
  ends_on_key_with_report
  awk -v a="$(stats_of)" 'BEGIN { exit !(a >= 2) }' || fail "A's saver was started again"
}

# The pointer rests where no monitor shows when the screen shrinks: the server moves it onto what
# is left of the screen, and that is no input of the user's, wherever the pointer was. Each
# round: the monitors, where the pointer rests, the monitor deleted under it before the shrink.
case_shrink_pointer_on_no_monitor() {
  local round monitors at gone
  for round in "A=800x600+0+0|1200,300|" "A=800x600+0+0 B=800x600+800+0|1200,300|B"; do
    IFS='|' read -r monitors at gone <<<"$round"
    # shellcheck disable=SC2086  # the monitors, one argument each
    start_monitors 1600x1200 $monitors
    xdotool mousemove "${at%,*}" "${at#*,}"
    start_saver "$TAVIK"
    shown
    sleep 0.5
    if [ -n "$gone" ]; then
      xrandr --delmonitor "$gone" >/dev/null || fail "xrandr --delmonitor $gone"
      sleep 1
      saver_running || fail "the saver ended when the monitor $gone went from under the pointer"
    fi
    # The screen's one output keeps its mode, which xrandr says it cannot fit, and the screen
    # shrinks all the same.
    xrandr --fb 1024x768 >/dev/null 2>&1
    wait_until "$patience_s" eval '(( $(xdotool getmouselocation | sed -E "s/x:([0-9]+).*/\1/") < 1024 ))' ||
      fail "the server did not move the pointer onto the screen left: $(xdotool getmouselocation)"
    sleep 1
    saver_running || fail "the saver ended when the screen shrank with the pointer at $at on no monitor ($monitors${gone:+, $gone deleted})"
    expect_layout 2 "" "224x768+800+0 800x168+0+600" "800x600+0+0"
    expect_input_ends key a
    stop_x_server "$server_pid"
  done
}

case_monitor_of_no_area() {
  # A monitor of no size beside a real one gets no saver: one window inside Form1, at A.
  start_monitors 1600x1200 A=800x600+0+0
  set_monitor Z 0x0+0+0
  xrandr --listmonitors | sed 's/^/  /'
  start_saver "$TAVIK"
  shown
  local children
  children=$(xwininfo -id "$window" -children | awk '/^ +0x[0-9a-f]+ / && / [0-9]+x[0-9]+\+/')
  echo "$children" | sed 's/^/  /'
  [ "$(grep -c . <<<"$children")" = 1 ] && grep -q ' 800x600+0+0 ' <<<"$children" ||
    fail "the windows inside Form1 are not A's alone"
  expect_layout 2 "" "800x1200+800+0 800x600+0+600" "800x600+0+0"
  expect_input_ends key a
}

case=${1:?a case}
declare -F "case_$case" >/dev/null || fail "no case $case"
"case_$case"
echo "ok: $case"
