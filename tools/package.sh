#!/usr/bin/env bash
# Makes the packages in build/packages/: the Debian package of tavik, and when asked the Windows
# zip of Tavik.scr. Installs first what those builds need, and only that (tools/install-deps.sh).
# Usage: package.sh [--deb] [--win32] [--all]
#   --deb    the Debian package alone (the default): the Linux build and its packages;
#   --win32  the Windows zip: the mingw-w64 cross build and its toolchain;
#   --all    both.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOU'
Usage: package.sh [--deb] [--win32] [--all]
  --deb    the Debian package alone (the default)
  --win32  the Windows zip
  --all    both
EOU
}
presets=()
for arg; do
  case $arg in
    --deb) presets+=(linux) ;;
    --win32) presets+=(win32) ;;
    --all) presets+=(linux win32) ;;
    -h|--help) usage; exit 0 ;;
    *) echo "package.sh: no option \"$arg\"" >&2; usage >&2; exit 2 ;;
  esac
done
[ ${#presets[@]} -gt 0 ] || presets=(linux)
mapfile -t presets < <(printf '%s\n' "${presets[@]}" | sort -u)

bash tools/install-deps.sh "${presets[@]}"

out=build/packages
mkdir -p "$out"
made=()
for preset in "${presets[@]}"; do
  echo "=== ${preset}: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
  echo "=== ${preset}: package"
  cpack --config "build/${preset}/CPackConfig.cmake" -B "$out" >"$out/cpack-${preset}.log" ||
    { cat "$out/cpack-${preset}.log" >&2; exit 1; }
  case $preset in
    linux) made+=("$out"/tavik_*.deb) ;;
    win32) made+=("$out"/Tavik-*-win32.zip) ;;
  esac
done
rm -rf "$out/_CPack_Packages"
echo "=== the packages"
ls -l "${made[@]}"
