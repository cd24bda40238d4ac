#!/usr/bin/env bash
# The saver's colours as the X server itself shows them, on each visual class that Xvfb offers
# as the default at a depth: its framebuffer file (-fbdir) read through the colormap installed,
# not the saver's window read back through its own colormap, which says what the saver meant
# and not what the screen shows. And the colours shown again once another client installed a
# colormap of its own.
# Usage: screen_colours.sh CASE. The environment names the programs: TAVIK, X11_PROBE,
# X11_HOSTILE (another client) and FRAMEBUFFER_COLOURS.
set -uo pipefail
# shellcheck source=tests/e2e-lib.sh
source "$(dirname "$0")/../e2e-lib.sh"

: "${TAVIK:?}" "${X11_PROBE:?}" "${X11_HOSTILE:?}" "${FRAMEBUFFER_COLOURS:?}"
fail_context=${1:-}
e2e_begin

# What the screen shows: "COUNT #RRGGBB" lines, the most frequent first.
shown() { "$FRAMEBUFFER_COLOURS" "$work/fb/Xvfb_screen0"; }

# shows NAVY: mostly that navy, with cyan rings and white highlights, and nothing else.
shows() {
  local counts
  counts=$(shown) || return 1
  [ "$(awk 'NR == 1 { print $2 }' <<<"$counts")" = "$1" ] &&
    [ -z "$(awk -v navy="$1" '$2 != navy && $2 != "#00FFFF" && $2 != "#FFFFFF"' <<<"$counts")" ] &&
    grep -q ' #00FFFF$' <<<"$counts" && grep -q ' #FFFFFF$' <<<"$counts"
}

# Each row: the depth, the default visual's class (Xvfb's -cc: 0 StaticGray, 1 GrayScale,
# 2 StaticColor, 3 PseudoColor, 4 TrueColor, 5 DirectColor), the navy the screen must show, and
# "full" where another client has taken every free cell of the default colormap first.
# An 8-bit screen also offers a PseudoColor visual, and a 24 or 30-bit one a TrueColor of 8
# bits or more a channel, which show navy exactly whatever the default; 15 and 16-bit screens
# offer nothing truer than 5 bits of blue, in which navy is #000084 (and a DirectColor
# colormap, whatever it holds, shows black in Xvfb's picture). Above depth 8 Xvfb makes
# TrueColor the default for classes 0 to 3.
rows_8="
8 0 #000080
8 1 #000080
8 2 #000080
8 3 #000080
8 3 #000080 full
8 4 #000080
8 5 #000080"
rows_deep="
15 4 #000084
15 5 #000084
16 4 #000084
16 5 #000084
24 4 #000080
24 5 #000080
30 4 #000080
30 5 #000080"

visuals() {
  local depth class navy full row filler
  while read -r depth class navy full; do
    [ -n "$depth" ] || continue
    row="depth $depth, default class $class${full:+, its colormap full}"
    rm -rf "$work/fb"
    mkdir "$work/fb"
    start_x_server Xvfb -screen 0 640x480x"$depth" -cc "$class" -fbdir "$work/fb"
    filler=""
    if [ -n "$full" ]; then
      "$X11_HOSTILE" fill-colormap >"$work/filled" &
      # It ends with its server, should the row fail before it is stopped.
      filler=$!
      wait_until "$patience_s" grep -q filled "$work/filled" ||
        fail "$row: the colormap was not filled"
    fi
    start_saver "$TAVIK"
    wait_shown
    wait_until "$patience_s" shows "$navy" ||
      fail "$row: not $navy, cyan and white: $(shown | head -n 5 | tr '\n' ' ')"
    echo "  $row: $(shown | tr '\n' ' ')"
    expect_input_ends key a
    [ -n "$filler" ] && stop_process "$filler"
    stop_x_server "$server_pid"
  done <<<"$1"
}

# Another client installs a colormap of its own, every cell red, while the saver shows: the
# screen shows the saver's colours again, whether the saver draws with the default colormap
# (an 8-bit PseudoColor default) or with one of its own (an 8-bit GrayScale default).
foreign_colormap() {
  local class installer
  for class in 3 1; do
    rm -rf "$work/fb"
    mkdir "$work/fb"
    start_x_server Xvfb -screen 0 640x480x8 -cc "$class" -fbdir "$work/fb"
    start_saver "$TAVIK"
    wait_shown
    wait_until "$patience_s" shows "#000080" || fail "class $class: $(shown | head -n 5 | tr '\n' ' ')"
    "$X11_HOSTILE" install-red >"$work/installed" &
    installer=$!
    on_cleanup stop_process "$installer"
    wait_until "$patience_s" grep -q '^installed' "$work/installed" ||
      fail "class $class: the red colormap was not installed: $(cat "$work/installed")"
    wait_until "$patience_s" shows "#000080" ||
      fail "class $class: after the red colormap: $(shown | head -n 5 | tr '\n' ' ')"
    echo "  default class $class, after another client's red colormap: $(shown | tr '\n' ' ')"
    expect_input_ends key a
    stop_process "$installer"
    stop_x_server "$server_pid"
  done
}

case ${1:?a case} in
  visuals_8) visuals "$rows_8" ;;
  foreign_colormap) foreign_colormap ;;
  visuals_deep) visuals "$rows_deep" ;;
  *) fail "no case $1" ;;
esac
echo "ok: $1"
