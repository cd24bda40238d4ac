#!/usr/bin/env bash
# Runs the trace checks (tools/trace/trace_test.sh) against the Windows build of tavik-trace:
#   trace_under_wine.sh TAVIK-TRACE.exe TRACE_TEST.sh
# The checks start the trace many times, so they share one prefix with a wineserver kept
# running, and each start costs a fraction of a second. Windows ends lines with CR LF; the
# checks compare text, so the CRs are dropped on the way.
set -uo pipefail
exe=$(readlink -f "$1")
checks=$2
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tools/wine-prefix.sh
source "$here/../../tools/wine-prefix.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavik-trace.XXXXXX")
prefix=$(tavik_wine_prefix_new) || exit 1
trap 'tavik_wine_prefix_drop "$prefix"; rm -rf -- "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
WINEPREFIX=$prefix wineserver -p

# The trace's stderr goes through a file, not a filter of its own: a filter could still be
# writing when the wrapper has ended, and the checks read stderr as soon as it has.
cat >"$work/tavik-trace" <<WRAPPER
#!/usr/bin/env bash
err=\$(mktemp '$work/err.XXXXXX')
WINEPREFIX='$prefix' timeout 120 wine '$exe' "\$@" </dev/null 2>"\$err" | tr -d '\r'
status=\${PIPESTATUS[0]}
tr -d '\r' <"\$err" >&2
rm -f -- "\$err"
exit "\$status"
WRAPPER
chmod +x "$work/tavik-trace"
TRACE_OUTPUT_PIPED=1 bash "$checks" "$work/tavik-trace"
