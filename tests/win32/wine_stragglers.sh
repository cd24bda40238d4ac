#!/usr/bin/env bash
# The stop of a test's Wine prefix (tools/wine-prefix.sh) ends what of Wine still runs in it
# after its server has gone, and nothing else: a process counts when its program is Wine's and
# its WINEPREFIX is that very prefix. Stand-ins take Wine's place: copies of sleep, named as
# Wine's programs are.
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tools/wine-prefix.sh
source "$here/../../tools/wine-prefix.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavik-stragglers.XXXXXX")
pids=()
cleanup() {
  exec 2>/dev/null  # the shell would say of each stand-in that it was killed
  [ ${#pids[@]} -eq 0 ] || kill -KILL "${pids[@]}"
  wait
  rm -rf -- "$work"
}
trap cleanup EXIT
mkdir -p "$work/prefix" "$work/other" "$work/bin"
cp "$(command -v sleep)" "$work/bin/wine"
cp "$(command -v sleep)" "$work/bin/plain"

# start NAME PROGRAM PREFIX: a stand-in in the background, its pid in the variable NAME.
start() {
  WINEPREFIX=$3 "$work/bin/$2" 300 &
  pids+=($!)
  printf -v "$1" '%s' "$!"
}
start straggler wine "$work/prefix"
start not_wine plain "$work/prefix"
start other_prefix wine "$work/other"
start longer_prefix wine "$work/prefix-2"
start under_prefix wine "$work/prefix/sub"
# Each has its environment once it has started; until then it is still this shell's copy.
for pid in "${pids[@]}"; do
  for _ in $(seq 100); do
    [ "$(readlink "/proc/$pid/exe")" != "$(readlink /proc/$$/exe)" ] && break
    sleep 0.05
  done
done

found=$(tavik_wine_stragglers "$work/prefix" | tr '\n' ' ')
status=0
if [ "$found" != "$straggler " ]; then
  echo "FAIL: stragglers of the prefix: '$found', not '$straggler ' (the stand-in of Wine in it);" \
    "not Wine $not_wine, another prefix $other_prefix, $longer_prefix, $under_prefix" >&2
  status=1
fi
[ -z "$(tavik_wine_stragglers "$work/none")" ] ||
  { echo "FAIL: stragglers found of a prefix that nothing runs in" >&2; status=1; }
[ $status -eq 0 ] && echo "PASS: only the prefix's own Wine process is a straggler"
exit $status
