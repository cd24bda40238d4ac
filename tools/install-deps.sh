#!/usr/bin/env bash
# Installs, from Debian's packages, everything the two builds and the test suite use.
# Safe to run again: it only installs what is missing. Needs root (or sudo).
set -euo pipefail

pkgs=(
  cmake ninja-build g++ make pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev linux-perf
  libx11-dev libx11-xcb-dev libxext-dev libxfixes-dev libxrandr-dev libxss-dev libxres-dev
  libsystemd-dev
  libwayland-dev libwayland-bin wayland-protocols
  xvfb xserver-xephyr xdotool x11-utils x11-xserver-utils imagemagick icoutils file openbox
  sway swayidle swaylock grim wtype weston
  mutter kwin-wayland dbus-daemon procps
  xscreensaver xautolock libxml2-utils i3lock xsecurelock
  dpkg-dev fakeroot lintian man-db unzip
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  python3 python3-pefile
  wine wine32:i386
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# Wine runs a 32-bit program through its 32-bit half, which lives in the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
