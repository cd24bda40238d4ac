#!/usr/bin/env bash
# End-to-end tests of tavik in the compositors of GNOME (mutter, which has no layer shell: the
# saver is a fullscreen window there) and of KDE Plasma (KWin, which has it: the overlay layer).
# Each runs nested, as a window of 1024 x 768 on an Xvfb of its own, in a session bus of its own
# (dbus-run-session), as the unprivileged test user. The window on the Xvfb is the compositor's
# whole output, so its pictures show what the compositor shows; xdotool's input to that window
# is what the compositor passes on to the saver. The script also follows the documents' recipe
# that pairs the saver with a locker, in headless sway.
# Usage: desktops.sh CASE. The environment names TAVIK and X11_PROBE.
set -uo pipefail
: "${TAVIK:?}" "${X11_PROBE:?}"
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tests/e2e-lib.sh
source "$here/../e2e-lib.sh"
# shellcheck source=tests/x11/saver_checks.sh
source "$here/../x11/saver_checks.sh"
# shellcheck source=tests/wayland/compositors.sh
source "$here/compositors.sh"
on_cleanup compositors_cleanup
trap e2e_cleanup EXIT

# The saver under a name of this test's own, by which the test finds it when swayidle starts it,
# and which the locker recipe's pkill -x uses, so that the savers of other tests run by the same
# user are left alone.
saver_name=tavik-$$
tavik=$(user_dir)/$saver_name
cp "$TAVIK" "$tavik" || fail "no copy of tavik"
chmod a+rx "$tavik"
output_size=1024x768

start_mutter() {
  start_display 1280x1024
  MUTTER_DEBUG_DUMMY_MODE_SPECS=$output_size KEEP_MORE=MUTTER_DEBUG_DUMMY_MODE_SPECS \
    start_nested mutter tavik-mutter "$output_size" mutter --nested --wayland --no-x11 --wayland-display tavik-mutter
}

start_desktop_kwin() {
  start_display 1280x1024
  start_kwin "$output_size"
}

shoot() { import -window "$host_window" "$1" 2>/dev/null; }

# Waits until the compositor's whole output shows the saver, and its bubbles move: only navy,
# cyan and white, all three, in two pictures that differ; fails if the saver ends first.
wait_covered() {
  local deadline=$(( $(now_ms) + patience_s * 1000 ))
  while (( $(now_ms) < deadline )); do
    saver_running || fail "the saver ended before it covered the output"
    if shoot "$work/a.png" && sleep 0.3 && shoot "$work/b.png" &&
       shows_saver "$work/a.png" && pictures_differ "$work/a.png" "$work/b.png"; then
      [ "$(identify -format %wx%h "$work/a.png")" = "$output_size" ] || fail "the picture is not the output"
      return 0
    fi
    sleep 0.1
  done
  colour_counts "$work/a.png" | head -n 5 >&2
  fail "the output is not covered by moving bubbles"
}

pointer_is() { [ "$("$X11_PROBE" cursor)" = "$1" ]; }

# wait_named NAME: waits for a process of that name, which is not this script's child, and
# prints its id.
wait_named() {
  local deadline=$(( $(now_ms) + patience_s * 1000 )) pid
  until pid=$(pgrep -x "$1" | head -n 1); do
    (( $(now_ms) < deadline )) || return 1
    sleep 0.05
  done
  echo "$pid"
}

# The inputs that end the saver besides a key, each on a saver of its own, with the pointer
# where the last left it.
ends_on_inputs() {
  local inputs=(
    "lone Shift|xdotool key Shift_L"
    "button|xdotool click 1"
    "wheel|xdotool click 4"
    "1-pixel move|xdotool mousemove_relative 1 0"
    "1-pixel move up|xdotool mousemove_relative -- 0 -1"
  )
  local entry name action
  for entry in "${inputs[@]}"; do
    name=${entry%%|*}
    action=${entry#*|}
    start_wayland_saver
    wait_covered
    $action || fail "$name: could not give the input"
    expect_end "$(now_ms)" 0
    [ -s "$work/saver.log" ] && fail "$name: the saver said something"
    echo "  ended by: $name"
  done
}

# The requests of the saver's run that WAYLAND_DEBUG logged, and the compositor's events.
protocol_log() { grep -E '^\[ *[0-9.]+\] ' "$work/saver.log"; }

# The compositor draws the pointer into its output: its black body is the one colour that
# neither mutter's empty desktop nor the saver has. The pointer is where start_nested put it.
pointer_drawn() {
  import -window "$host_window" -crop 80x80+470+350 +repage "$work/pointer.png" 2>/dev/null &&
    colour_counts "$work/pointer.png" | has_match ' #000000$'
}

case_mutter_fullscreen() {
  start_mutter
  wait_until "$patience_s" pointer_drawn || fail "mutter draws no pointer to look for"
  WAYLAND_DEBUG=client KEEP_MORE=WAYLAND_DEBUG start_wayland_saver
  wait_covered
  echo "  the output is covered, the bubbles move, no pointer over them"
  # mutter has no layer shell: the saver is a fullscreen window named for desktop rules, which
  # mutter sizes to the whole output.
  protocol_log >"$work/protocol"
  grep -q 'zwlr_layer_shell' "$work/protocol" && fail "the saver found a layer shell in mutter"
  local request
  for request in 'xdg_toplevel@[0-9]+\.set_title\("Form1"\)' 'xdg_toplevel@[0-9]+\.set_app_id\("tavik"\)' \
                 'xdg_toplevel@[0-9]+\.set_fullscreen\(' "xdg_toplevel@[0-9]+\.configure\(${output_size%x*}, ${output_size#*x}, "; do
    grep -Eq "$request" "$work/protocol" || fail "no $request in the saver's protocol log"
  done
  expect_input_ends key a
  wait_until "$patience_s" pointer_drawn || fail "no pointer after the saver ended"
  ends_on_inputs
}

case_kwin_overlay() {
  start_desktop_kwin
  # KWin shows its pointer as the X pointer over its window.
  wait_until "$patience_s" pointer_is visible || fail "KWin shows no pointer to look for"
  WAYLAND_DEBUG=client KEEP_MORE=WAYLAND_DEBUG start_wayland_saver
  wait_covered
  wait_until "$patience_s" pointer_is hidden || fail "the pointer shows over the saver"
  echo "  the output is covered, the bubbles move, no pointer over them"
  # On the overlay layer (3), above everything, at the size KWin gives it: the whole output.
  protocol_log >"$work/protocol"
  grep -q 'xdg_toplevel' "$work/protocol" && fail "the saver is a window in KWin, not on the overlay layer"
  local request
  for request in 'zwlr_layer_shell_v1@[0-9]+\.get_layer_surface\(new id zwlr_layer_surface_v1@[0-9]+, wl_surface@[0-9]+, wl_output@[0-9]+, 3, "tavik"\)' \
                 "zwlr_layer_surface_v1@[0-9]+\.configure\([0-9]+, ${output_size%x*}, ${output_size#*x}\)"; do
    grep -Eq "$request" "$work/protocol" || fail "no $request in the saver's protocol log"
  done
  expect_input_ends key a
  wait_until "$patience_s" pointer_is visible || fail "no pointer after the saver ended"
  ends_on_inputs
}

# KWin tells idle clients when the session is idle: swayidle starts the saver after its
# timeout, waits for it to end while the session stays idle, and starts it again after the
# next timeout.
case_kwin_swayidle() {
  start_desktop_kwin
  local since pid started_after
  since=$(now_ms)
  as_user_bg swayidle swayidle -w timeout 2 "$tavik" || fail "swayidle did not start"
  pid=$(wait_named "$saver_name") || fail "swayidle did not start tavik: $(tail -n 3 "$work/swayidle.log")"
  started_after=$(( $(now_ms) - since ))
  echo "  swayidle started tavik $started_after ms after it started watching"
  (( started_after >= 1500 )) || fail "tavik started after $started_after ms, before the timeout of 2 s"
  # wait_covered's checks, on a saver that is not this script's child.
  saver_pid=$pid
  wait_covered
  saver_pid=""
  sleep 4
  [ "$(pgrep -x "$saver_name" | wc -l)" -eq 1 ] || fail "more than one tavik after twice the timeout more"
  xdotool key a
  wait_gone "$pid" >/dev/null || fail "tavik still runs after the key"
  echo "  a key ended it"
  pid=$(wait_named "$saver_name") || fail "swayidle did not start tavik again"
  echo "  swayidle started it again after the next timeout"
  kill -TERM "$pid"
  wait_gone "$pid" >/dev/null || fail "tavik did not end on SIGTERM"
}

# The output shows the saver, before the locker comes.
saver_shown() {
  shot HEADLESS-1 "$work/a.png" && sleep 0.3 && shot HEADLESS-1 "$work/b.png" &&
    shows_saver "$work/a.png" && pictures_differ "$work/a.png" "$work/b.png"
}

# The output shows only swaylock's colour.
locked() {
  shot HEADLESS-1 "$work/locked.png" &&
    [ "$(colour_counts "$work/locked.png" | awk '{ print $2 }')" = "#336633" ]
}

# The documents' recipe for a saver and then a locker, in a headless sway (1.7, whose locker
# is a layer surface like the saver's, and comes under it): swayidle starts tavik after its
# first timeout and, after the second, the locker, whose taking the keyboard ends tavik, so
# that what shows is the locker. swayidle runs without -w here: with it, swayidle would wait
# for tavik to end before it started the locker, and so never lock while tavik runs.
case_swayidle_locker() {
  start_sway 800x600 || fail "no headless sway"
  start_keyboard_device || fail "no keyboard for the seat"
  local pid
  as_user_bg swayidle swayidle timeout 2 "$tavik" timeout 12 "swaylock -f -c 336633" ||
    fail "swayidle did not start"
  pid=$(wait_named "$saver_name") || fail "swayidle did not start tavik: $(tail -n 3 "$work/swayidle.log")"
  wait_until "$patience_s" saver_shown || fail "tavik does not cover the output: $(colour_counts "$work/a.png" | head -n 3)"
  echo "  swayidle started tavik, which covers the output"
  wait_gone "$pid" >/dev/null || fail "tavik still runs over the locker"
  wait_until "$patience_s" locked || fail "the output does not show the locker: $(colour_counts "$work/locked.png" | head -n 3)"
  echo "  swayidle started the locker, which took the keyboard from tavik and shows alone"
}

# Sourced, it lends its compositors and checks to other tests.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0
case=${1:?usage: desktops.sh CASE}
case $case in
  mutter_fullscreen | kwin_overlay | kwin_swayidle | swayidle_locker) "case_$case" ;;
  *) fail "no case $case" ;;
esac
echo "ok: $case"
