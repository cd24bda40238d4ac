#!/usr/bin/env bash
# Installs, from Debian's packages, what the builds and the test suite use, by group:
#   linux  the native build (tavik, and its tests and benchmarks, which the build compiles too)
#          and its Debian package;
#   win32  the Windows cross build (Tavik.scr, and its tests, with GoogleTest from source) and
#          its zip;
#   test   what the tests and the measuring tools run: X servers, compositors, idle daemons,
#          lockers, screen-saver managers, Wine, lintian and the rest.
# Usage: install-deps.sh [GROUP...]; with none, every group (what tools/test.sh and CI need).
# Safe to run again: it only installs what is missing. Needs root (or sudo).
set -euo pipefail

linux=(
  cmake ninja-build g++ make pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
  libx11-dev libx11-xcb-dev libxext-dev libxfixes-dev libxrandr-dev libxss-dev libxres-dev
  libsystemd-dev
  libwayland-dev libwayland-bin wayland-protocols
  dpkg-dev file
)

win32=(
  cmake ninja-build make googletest
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  python3
)

test=(
  git linux-perf
  xvfb xserver-xephyr xdotool x11-utils x11-xserver-utils imagemagick icoutils file openbox
  sway swayidle swaylock grim wtype weston
  mate-screensaver desktop-file-utils libglib2.0-bin
  mutter kwin-wayland dbus-daemon procps
  xscreensaver xautolock libxml2-utils i3lock xsecurelock
  dpkg-dev fakeroot lintian man-db unzip
  python3 python3-pefile
  wine wine32:i386
  # Wine's X11 driver opens these at run time to see the X server's monitors; without them a
  # 32-bit program sees one.
  libxinerama1:i386 libxrandr2:i386
)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(linux win32 test)
pkgs=()
for group in "${groups[@]}"; do
  case $group in
    linux) pkgs+=("${linux[@]}") ;;
    win32) pkgs+=("${win32[@]}") ;;
    test) pkgs+=("${test[@]}") ;;
    *) echo "install-deps.sh: no group \"$group\" (linux, win32, test; none for all)" >&2; exit 2 ;;
  esac
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in $(printf '%s\n' "${pkgs[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# Wine runs a 32-bit program through its 32-bit half, which lives in the i386 architecture.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
