#!/usr/bin/env bash
# Builds both packages: the Debian package of tavik and the Windows zip of Tavik.scr, in
# build/packages/. Installs what the builds need first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

out=build/packages
mkdir -p "$out"
for preset in linux win32; do
  echo "=== ${preset}: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
  echo "=== ${preset}: package"
  cpack --config "build/${preset}/CPackConfig.cmake" -B "$out" >"$out/cpack-${preset}.log" ||
    { cat "$out/cpack-${preset}.log" >&2; exit 1; }
done
rm -rf "$out/_CPack_Packages"
echo "=== the packages"
ls -l "$out"/*.deb "$out"/*.zip
