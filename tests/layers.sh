#!/usr/bin/env bash
# The layers' include rules, read from the sources: core/ and input/ and the platform-free half
# of ui/ include no platform header; core/ and input/ know nothing above them; ui/'s own files
# know no backend; and a backend (every folder of ui/) reaches core/ and input/ only through
# ui/runtime.hpp. Usage: layers.sh SOURCE_DIR. Prints each include that breaks a rule.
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

mapfile -t lower < <(find core input -name '*.hpp' -o -name '*.cpp' | sort)
mapfile -t runtime_half < <(find ui -maxdepth 1 \( -name '*.hpp' -o -name '*.cpp' \) | sort)
mapfile -t backends < <(find ui -mindepth 2 \( -name '*.hpp' -o -name '*.cpp' \) | sort)
if [ "${#lower[@]}" -eq 0 ] || [ "${#runtime_half[@]}" -eq 0 ] || [ "${#backends[@]}" -eq 0 ]; then
  echo "no sources under $(pwd)"
  exit 2
fi

# A platform's header is a C header (name.h) or one in a folder of its own (X11/Xlib.h).
check "a platform header in core/, input/ or the platform-free ui/" '<[^>]*(\.h|/[^>]*)>' \
  "${lower[@]}" "${runtime_half[@]}"
check "core/ or input/ including what lies above them" '"(ui|assets|tools|tests|bench)/' "${lower[@]}"
check "the platform-free ui/ including a backend" '"ui/[^"/]+/' "${runtime_half[@]}"
check "a backend including core/ or input/ but through ui/runtime.hpp" '"(core|input)/' "${backends[@]}"
exit "$broken"
