#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds every preset and runs its tests.
# Usage: tools/test.sh [CTEST ARGUMENTS...], passed on to each preset's ctest (-R, -E, ...).
# Every preset runs even when another fails, and the summary at the end names each failure: the
# preset, the step (configure, build, test) and the tests that failed. The status is 0 only when
# nothing failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

failures=()

if ! bash tools/install-deps.sh; then
  failures+=("tools/install-deps.sh failed: the steps below may fail for want of a package")
fi

jobs=$(nproc)
for preset in linux linux-asan win32; do
  echo "=== ${preset}: configure and build"
  if ! configured=$(cmake --preset "${preset}" 2>&1); then
    echo "${configured}" >&2
    failures+=("${preset}: configure failed")
    continue
  fi
  if ! cmake --build --preset "${preset}" -j "${jobs}"; then
    failures+=("${preset}: build failed")
    continue
  fi
  echo "=== ${preset}: test"
  # CTest lists the tests that failed here, and only when some did.
  failed_list="build/${preset}/Testing/Temporary/LastTestsFailed.log"
  rm -f "${failed_list}"
  if ! ctest --preset "${preset}" "$@"; then
    if [ -s "${failed_list}" ]; then
      failures+=("${preset}: tests failed: $(cut -d: -f2- "${failed_list}" | paste -sd " ")")
    else
      failures+=("${preset}: ctest failed")
    fi
  fi
done

echo "=== summary"
if [ ${#failures[@]} -eq 0 ]; then
  echo "every preset configured, built and passed its tests"
  exit 0
fi
printf '  %s\n' "${failures[@]}"
exit 1
