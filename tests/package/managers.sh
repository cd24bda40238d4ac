#!/usr/bin/env bash
# The programs that run tavik as their saver, with the files the build installs: mate-screensaver
# and its preferences' preview with the package's theme file, and xsecurelock, on two monitors,
# with XScreenSaver's link to the program. Each runs as the unprivileged user on an Xvfb of the
# test's own, from a prefix of the test's own (`cmake --install`), so that nothing the user has
# installed is read or touched.
# Usage: managers.sh CASE. The environment names SOURCE_DIR and the build's CPACK_CONFIG.
set -uo pipefail
here=$(dirname "$0")
# shellcheck source=tests/e2e-lib.sh
source "$here/../e2e-lib.sh"
# shellcheck source=tests/x11/saver_checks.sh
source "$here/../x11/saver_checks.sh"

case=${1:?a case}

# mate-screensaver runs only the programs it finds in its own folder or XScreenSaver's
# (/usr/libexec/xscreensaver, where the package links tavik), whatever the PATH: the case runs in
# a mount namespace of its own, where the test's folder stands over XScreenSaver's, and the
# machine's folders are as they were for everyone else.
hack_dir=/usr/libexec/xscreensaver
if [[ $case == mate_* ]] && [ -z "${TAVIK_OWN_MOUNTS:-}" ]; then
  [ "$(id -u)" -eq 0 ] || skip "a mount namespace of the test's own needs root"
  [ -d "$hack_dir" ] || skip "no $hack_dir to stand in for"
  exec unshare --mount --propagation private -- env TAVIK_OWN_MOUNTS=1 bash "$0" "$case"
fi

e2e_begin
# shellcheck source=tests/unprivileged.sh
source "$here/../unprivileged.sh" || fail "no unprivileged user"
on_cleanup user_cleanup

# The build installed, as the package lays it out, in a folder the unprivileged user can read.
prefix=""
install_build() {
  prefix=$(user_dir) || fail "no folder for the prefix"
  cmake --install "$(dirname "${CPACK_CONFIG:?}")" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install: $(tail -n 5 "$work/install.log")"
  chmod 755 "$prefix"
  on_cleanup kill_programs "$prefix/bin/tavik"
}

# What remains of the user's processes whose environment names this test's folders (a service
# that the session's bus started, say) is ended: other tests run as the same user meanwhile.
end_test_processes() {
  local dir entries=()
  [ -n "$tavik_user_root" ] || return 0
  for dir in /proc/[0-9]*; do
    [ "$(stat -c %U "$dir" 2>/dev/null)" = "$tavik_test_user" ] || continue
    tr '\0' '\n' 2>/dev/null <"$dir/environ" | has_match "^HOME=$tavik_user_root/" || continue
    entries+=("${dir#/proc/}:$(process_start "${dir#/proc/}")")
  done
  [ ${#entries[@]} -eq 0 ] || end_processes "${entries[@]}"
}

name_owned() {
  as_user dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | has_match 'boolean true'
}
mate_inactive() { as_user mate-screensaver-command --query 2>/dev/null | has_match 'is inactive'; }

# start_mate_session: the build's theme where mate-screensaver looks, a session bus of the
# test's own (ended by its id), the settings in a file of the test's home, and the theme chosen
# as the preferences choose it, with no lock, so that a key ends it. GTK's accessibility bus,
# which would start beside the session's and stay, is not asked for.
start_mate_session() {
  start_display 1024x768
  install_build
  [ -f "$prefix/share/applications/screensavers/tavik.desktop" ] || fail "the build installs no theme file"
  local hacks
  hacks=$(user_dir) || fail "no folder for the programs"
  ln -s "$prefix/bin/tavik" "$hacks/tavik"
  mount --bind "$hacks" "$hack_dir" || fail "cannot stand the test's folder over $hack_dir"
  on_cleanup umount "$hack_dir"

  local bus
  bus=$(user_dir) || fail "no folder for the bus"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$bus/socket GSETTINGS_BACKEND=keyfile
  export XDG_DATA_DIRS=$prefix/share:/usr/share XDG_CURRENT_DESKTOP=MATE NO_AT_BRIDGE=1
  export PATH_AS_USER=$prefix/bin:/usr/bin:/bin
  AS_USER_KEEP="DISPLAY DBUS_SESSION_BUS_ADDRESS GSETTINGS_BACKEND XDG_DATA_DIRS XDG_CURRENT_DESKTOP NO_AT_BRIDGE"
  on_cleanup end_test_processes
  start_user_program "$work/bus.log" dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS"
  wait_until "$patience_s" name_owned org.freedesktop.DBus || fail "no session bus: $(tail -n 3 "$work/bus.log")"

  local key
  for key in "mode single" "themes ['screensavers-tavik']" "lock-enabled false" \
             "idle-activation-enabled false"; do
    as_user gsettings set org.mate.screensaver "${key%% *}" "${key#* }" || fail "gsettings set $key"
  done
}

# mate_ran_tavik WHAT: the pid of the tavik -root that mate-screensaver's WHAT runs, in a window
# it was given.
mate_ran_tavik() {
  local pid
  pid=$(wait_program "$prefix/bin/tavik" "$patience_s") ||
    fail "$1 ran no tavik: $(grep -hE 'command for job|Could not' "$work"/mate-*.log | tail -n 3)"
  tr '\0' ' ' <"/proc/$pid/cmdline" | has_match -x "tavik -root " ||
    fail "$1 ran $(tr '\0' ' ' <"/proc/$pid/cmdline")"
  [ -n "$(saver_window_of "$pid")" ] || fail "tavik was given no window"
  echo "$pid"
}

case_mate_screensaver() {
  start_mate_session
  start_user_program "$work/mate-screensaver.log" env PATH="$PATH_AS_USER" mate-screensaver --no-daemon --debug
  wait_until "$patience_s" name_owned org.mate.ScreenSaver ||
    fail "mate-screensaver did not start: $(tail -n 5 "$work/mate-screensaver.log")"

  as_user mate-screensaver-command --activate || fail "mate-screensaver-command --activate"
  local pid
  pid=$(mate_ran_tavik mate-screensaver) || exit 1
  echo "  mate-screensaver runs the theme's tavik -root in window $(saver_window_of "$pid")"
  expect_bubbles_moving 1
  ! xwininfo -root -tree | has_match '"Form1"' || fail "tavik made a window of its own"

  local t elapsed
  t=$(now_ms)
  xdotool key a
  elapsed=$(wait_gone "$pid") || fail "tavik still runs $patience_s s after the key"
  echo "  a key ended tavik in $elapsed ms"
  wait_until "$patience_s" mate_inactive || fail "mate-screensaver is still active after the key"
  echo "  and mate-screensaver is inactive $(( $(now_ms) - t )) ms after it"
}

# The preferences list the theme and show the chosen one in their preview, a window of theirs.
case_mate_screensaver_preview() {
  start_mate_session
  start_user_program "$work/mate-preferences.log" env PATH="$PATH_AS_USER" mate-screensaver-preferences
  local preferences=$user_pid_file pid area
  pid=$(mate_ran_tavik mate-screensaver-preferences) || exit 1
  # The dialog may still be placing its preview, or start it again on a window of a new size:
  # what is judged is the window that the running tavik draws in, where it stands now.
  wait_until "$patience_s" preview_shows_saver ||
    fail "the preferences' preview, a window of ${area:-no size}: $(head -c 200 <<<"$why_not")$(
      tail -n 3 "$work/mate-preferences.log" | sed 's/^/; /')"
  echo "  the preferences' preview runs tavik -root in a window of $area"
  wait_until "$patience_s" area_changed_after 1 "$area" "$work/a.png" "$work/b.png" ||
    fail "the preferences' preview: the area did not change in $patience_s s"
  pid=$(pids_of_program "$prefix/bin/tavik" | head -n 1)

  local t elapsed
  t=$(now_ms)
  kill -TERM "$(pid_file_process "$preferences")"
  elapsed=$(wait_gone "$pid") || fail "the preview's tavik still runs $patience_s s after the preferences closed"
  echo "  the preview's tavik ended $elapsed ms after the preferences were closed"
}

# preview_shows_saver: the window that the running tavik was given shows the saver; sets area.
preview_shows_saver() {
  local running
  running=$(pids_of_program "$prefix/bin/tavik" | head -n 1)
  area=""
  [ -n "$running" ] || { why_not="no tavik runs"; return 1; }
  area=$(window_area "$(saver_window_of "$running")")
  area_shows_saver "$area" "$work/a.png"
}

savers_running() { [ "$(pids_of_program "$prefix/bin/tavik" | wc -l)" -eq "$1" ]; }

case_xsecurelock() {
  # Two monitors side by side: xsecurelock runs its saver once on each.
  start_display 1600x600
  xrandr --setmonitor left 800/211x600/159+0+0 none >/dev/null || fail "xrandr --setmonitor left"
  xrandr --setmonitor right 800/211x600/159+800+0 none >/dev/null || fail "xrandr --setmonitor right"
  install_build
  # The saver as the README's recipe names it, here under the prefix: XScreenSaver's link.
  export XSECURELOCK_SAVER=$prefix/libexec/xscreensaver/tavik
  local AS_USER_KEEP="DISPLAY XSECURELOCK_SAVER"
  start_user_program "$work/xsecurelock.log" xsecurelock
  local locker
  wait_until "$patience_s" savers_running 2 ||
    fail "xsecurelock runs $(pids_of_program "$prefix/bin/tavik" | wc -l) copies of tavik, not one a monitor: $(tail -n 5 "$work/xsecurelock.log")"
  locker=$(pid_file_process "$user_pid_file") || fail "xsecurelock ended"
  local pid window areas=""
  for pid in $(pids_of_program "$prefix/bin/tavik"); do
    window=$(saver_window_of "$pid")
    [ -n "$window" ] || fail "tavik $pid was given no window"
    areas+="$(window_area "$window") "
  done
  echo "  xsecurelock runs tavik in windows at $areas"
  [ "$(tr ' ' '\n' <<<"$areas" | sort | xargs)" = "800x600+0+0 800x600+800+0" ] ||
    fail "the savers' windows are not the monitors: $areas"
  expect_bubbles_at 800x600+0+0 "the left monitor"
  expect_bubbles_at 800x600+800+0 "the right monitor"
  ! xwininfo -root -tree | has_match '"Form1"' || fail "tavik made a window of its own"

  # A key brings xsecurelock's password prompt over the savers, which run on under it; the
  # password would end them all, and so does xsecurelock's own ending (SIGTERM), here.
  xdotool key a
  wait_until "$patience_s" pgrep -u "$tavik_test_user" -P "$locker" -x auth_x11 >/dev/null ||
    fail "no password prompt after the key"
  savers_running 2 || fail "a saver ended with the prompt"
  echo "  a key brings the prompt, and the savers run on under it"
  local t
  t=$(now_ms)
  kill -TERM "$locker"
  wait_until "$patience_s" savers_running 0 || fail "tavik still runs $patience_s s after xsecurelock ended"
  echo "  the savers ended $(( $(now_ms) - t )) ms after xsecurelock was ended"
}

case $case in
  mate_screensaver) case_mate_screensaver ;;
  mate_screensaver_preview) case_mate_screensaver_preview ;;
  xsecurelock) case_xsecurelock ;;
  *) fail "no case $case" ;;
esac
echo "ok: $case"
