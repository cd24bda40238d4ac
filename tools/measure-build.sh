# shellcheck shell=bash
# Sourced by the measuring scripts, from the top of the tree. measure_build TARGET...: builds
# those targets of the linux preset (configuring it first), or of the configured build
# directory that TAVIK_BUILD names, and sets build to that directory.
measure_build() {
  build=${TAVIK_BUILD:-build/linux}
  [ -n "${TAVIK_BUILD:-}" ] || cmake --preset linux >/dev/null
  cmake --build "$build" --target "$@" >/dev/null
}
