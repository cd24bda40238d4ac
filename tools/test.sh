#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds every preset and runs its tests.
# Usage: tools/test.sh [CTEST ARGUMENTS...], passed on to each preset's ctest (-R, -E, ...).
# The builds run as many jobs as the machine has cores, or TAVIK_JOBS where a shared machine
# wants fewer.
# Every preset runs even when another fails. The summary at the end gives each preset's counts,
# names each test that did not run with the reason it gave (a test that skips prints a line
# "SKIP: why" and ends with status 77), and names each failure: the preset, the step
# (configure, build, test) and the tests that failed. The status is 0 only when nothing failed;
# a skipped test is not a failure, but the summary never lets it pass unnamed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

failures=()
reports=()

if ! bash tools/install-deps.sh; then
  failures+=("tools/install-deps.sh failed: the steps below may fail for want of a package")
fi

# ctest_report PRESET JUNIT: the preset's counts, then a line for each test that did not run
# and why, from the JUnit file that ctest wrote.
ctest_report() {
  python3 - "$1" "$2" <<'PY'
import sys
import xml.etree.ElementTree as ET

preset, path = sys.argv[1], sys.argv[2]
try:
    cases = ET.parse(path).getroot().iter("testcase")
except (OSError, ET.ParseError) as error:
    print(f"{preset}: no test report ({error})")
    sys.exit(0)
passed, failed, not_run = 0, 0, []
for case in cases:
    status = case.get("status")
    if status == "run":
        passed += 1
        continue
    if status == "fail":
        failed += 1
        continue
    out = case.findtext("system-out") or ""
    said = [line[len("SKIP:"):].strip() for line in out.splitlines() if line.startswith("SKIP:")]
    if said:
        why = "; ".join(said)
    elif status == "disabled":
        why = "disabled"
    else:
        skipped = case.find("skipped")
        why = skipped.get("message") if skipped is not None else status
        why += " (the test said no more)"
    not_run.append(f"    {case.get('name')}: {why}")
print(f"{preset}: {passed} passed, {failed} failed, {len(not_run)} did not run"
      + (":" if not_run else ""))
for line in not_run:
    print(line)
PY
}

jobs=${TAVIK_JOBS:-$(nproc)}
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
  junit="$PWD/build/${preset}/Testing/Temporary/tests.xml"
  rm -f "${failed_list}" "${junit}"
  if ! ctest --preset "${preset}" --output-junit "${junit}" "$@"; then
    if [ -s "${failed_list}" ]; then
      failures+=("${preset}: tests failed: $(cut -d: -f2- "${failed_list}" | paste -sd " ")")
    else
      failures+=("${preset}: ctest failed")
    fi
  fi
  reports+=("$(ctest_report "${preset}" "${junit}")")
done

echo "=== summary"
[ ${#reports[@]} -eq 0 ] || printf '  %s\n' "${reports[@]}"
if [ ${#failures[@]} -eq 0 ]; then
  if printf '%s\n' "${reports[@]}" | grep '^    ' >/dev/null; then
    echo "every preset configured and built; every test that ran passed, and those above did not run"
  else
    echo "every preset configured and built, and ran and passed every test"
  fi
  exit 0
fi
printf '  %s\n' "${failures[@]}"
exit 1
