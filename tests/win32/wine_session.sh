# shellcheck shell=bash
# What the scripts that run Tavik.scr under Wine share, beside tests/e2e-lib.sh and
# tools/wine-prefix.sh (source those first): a window manager on the display, a Wine prefix of the
# test's own, and the saver started and waited for until its window has the focus.

# start_window_manager: openbox on DISPLAY, as a Windows program expects a shell that focuses and
# maximises it; the cleanup ends it.
start_window_manager() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  on_cleanup stop_process $!
  wait_until "$patience_s" eval "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | has_match 'window id'" ||
    fail "openbox did not start: $(tail -n 3 "$work/openbox.log")"
}

# start_wine_prefix [KEY NAME DATA]...: a fresh prefix, exported as WINEPREFIX, with those string
# values in its registry; the cleanup ends every Wine process of it and removes it.
start_wine_prefix() {
  prefix=$(tavik_wine_prefix_new) || fail "no Wine prefix"
  on_cleanup tavik_wine_prefix_drop "$prefix"
  export WINEPREFIX=$prefix
  (( $# == 0 )) || tavik_wine_prefix_set "$prefix" "$@" || fail "cannot set $* in the Wine prefix"
}

# saver_window_at X,Y WIDTHxHEIGHT: a saver window is shown at exactly that place (in X's
# coordinates) and size; shown_window is set to it.
saver_window_at() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null); do
    if xdotool getwindowgeometry "$id" | tr '\n' ' ' | has_match "Position: $1 .*Geometry: $2"; then
      shown_window=$id
      return 0
    fi
  done
  return 1
}

# saver_windows_seen: each visible saver window's place and size, a line each, for a failure's
# message.
saver_windows_seen() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null); do
    xdotool getwindowgeometry "$id" | tr '\n' ' ' | sed 's/  */ /g'
    echo
  done
}

# saver_focused: a window of the saver has the focus; window is set to it.
saver_focused() {
  local id
  id=$(xdotool getwindowfocus 2>/dev/null) || return 1
  [ "$(xdotool getwindowname "$id" 2>/dev/null)" = Form1 ] || return 1
  window=$id
}

# start_tavik COMMAND...: the saver, run by that command (wine and its arguments), waited for until
# its window is shown and the window manager has given it the focus, for the keys to reach it;
# then its first frames settle.
start_tavik() {
  start_saver "$@"
  # Wine starting in a new prefix is slow, the more so on a loaded machine.
  wait_for_window Form1 $(( 2 * patience_s ))
  wait_until "$patience_s" saver_focused || fail "the saver's window does not have the focus"
  sleep 1
}
