#!/usr/bin/env bash
# The layers' include rules, read from the sources. Below everything, core/ and input/ include no
# platform header and know nothing above them. The platform-free rooms of ui/ include no platform
# header and know no backend, and stand one above the other: paint/ (which carries out core/'s
# sprite operations), then runtime/ (one saver's life), then savers/ (every saver run as one),
# each knowing nothing of the rooms above it; c_api/ knows nothing of the tree. A backend (every
# other folder of ui/) reaches core/ and input/ only through ui/runtime/runtime.hpp. No source
# lies loose at the top of ui/. Usage: layers.sh SOURCE_DIR. Prints each include that breaks a
# rule.
set -uo pipefail
cd "${1:?usage: layers.sh SOURCE_DIR}" || exit 2

broken=0
# RULE, the files it holds for, and the includes (an extended regex) they may not have.
check() {
  local rule=$1 pattern=$2
  shift 2
  local found
  found=$(grep -EHn "^[[:space:]]*#[[:space:]]*include[[:space:]]*${pattern}" "$@" 2>/dev/null)
  if [ -n "$found" ]; then
    printf '%s:\n%s\n' "$rule" "$found"
    broken=1
  fi
}
sources() { find "$@" \( -name '*.hpp' -o -name '*.cpp' \) | sort; }

mapfile -t lower < <(sources core input)
mapfile -t paint < <(sources ui/paint)
mapfile -t runtime < <(sources ui/runtime)
mapfile -t savers < <(sources ui/savers)
mapfile -t c_api < <(sources ui/c_api)
mapfile -t backends < <(find ui -mindepth 2 \( -name '*.hpp' -o -name '*.cpp' \) | grep -Ev '^ui/(paint|runtime|savers|c_api)/' | sort)
mapfile -t loose < <(find ui -maxdepth 1 \( -name '*.hpp' -o -name '*.cpp' \) | sort)
if [ "${#lower[@]}" -eq 0 ] || [ "${#paint[@]}" -eq 0 ] || [ "${#runtime[@]}" -eq 0 ] || [ "${#savers[@]}" -eq 0 ] ||
   [ "${#backends[@]}" -eq 0 ]; then
  echo "no sources under $(pwd)"
  exit 2
fi
if [ "${#loose[@]}" -gt 0 ]; then
  printf 'a source at the top of ui/, in no room:\n'
  printf '%s\n' "${loose[@]}"
  broken=1
fi

# A platform's header is a C header (name.h) or one in a folder of its own (X11/Xlib.h).
check "a platform header in core/, input/ or a platform-free room of ui/" '<[^>]*(\.h|/[^>]*)>' \
  "${lower[@]}" "${paint[@]}" "${runtime[@]}" "${savers[@]}" "${c_api[@]}"
check "core/ or input/ including what lies above them" '"(ui|assets|tools|tests|bench)/' "${lower[@]}"
found=$(grep -EHn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"ui/[^"/]+/' \
  "${paint[@]}" "${runtime[@]}" "${savers[@]}" "${c_api[@]}" | grep -Ev '"ui/(paint|runtime|savers|c_api)/')
if [ -n "$found" ]; then
  printf 'a platform-free room of ui/ including a backend:\n%s\n' "$found"
  broken=1
fi
check "paint/ including a room above it" '"ui/(runtime|savers)/' "${paint[@]}"
check "runtime/ including the saver set" '"ui/savers/' "${runtime[@]}"
check "c_api/ including another part of the tree" '"(ui|core|input|assets)/' "${c_api[@]}"
check "a backend including core/ or input/ but through ui/runtime/runtime.hpp" '"(core|input)/' \
  "${backends[@]}"
exit "$broken"
