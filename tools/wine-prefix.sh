# Wine prefixes for the tests of the Windows build. Source it; it defines:
#   tavik_wine_prefix_new    prints the path of a fresh, ready prefix in a temporary folder
#   tavik_wine_prefix_drop P ends every Wine process of prefix P and removes it
#   tavik_wine_prefix_set P [KEY NAME DATA]...
#                            writes those string values into prefix P's registry, for the
#                            programs that run there afterwards
#
# Creating a prefix takes Wine several seconds, so one is made once per Wine installation, as a
# template under ~/.cache/tavik (or $TAVIK_WINE_CACHE), and each run gets a clone of it: hard
# links for the read-only bulk (the system DLLs), real copies of what Wine rewrites. Every run
# thus has a prefix, a wineserver and registry of its own, and runs in parallel cannot meet.

# Wine's own diagnostics stay off; a developer looking into a failure sets TAVIK_WINEDEBUG
# (to err+all, say).
export WINEDEBUG=${TAVIK_WINEDEBUG:--all}
# No prompt to install Mono or Gecko: the programs under test need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

tavik_wine_cache_dir() {
  printf '%s\n' "${TAVIK_WINE_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tavik}"
}

# The template's name changes with the Wine installation, so an upgraded Wine never runs in a
# template made by an older one (Wine would rewrite the prefix in place, through the hard links).
tavik_wine_template_key() {
  local inf=/usr/share/wine/wine.inf
  local stamp=0
  [ -e "$inf" ] && stamp=$(stat -c %Y "$inf")
  printf '%s-%s-%s\n' "$(wine --version 2>/dev/null | tr -c 'A-Za-z0-9.\n' '_')" "$stamp" "$(id -u)"
}

# Wine keeps its server socket in a temporary folder named in the prefix's "wineserver" file
# (Debian's wineserver); that folder belongs to the server and goes with it.
tavik_wine_server_dir() {
  local prefix=$1
  if [ -f "$prefix/wineserver" ]; then
    local name
    name=$(head -c 200 "$prefix/wineserver" 2>/dev/null | tr -cd 'A-Za-z0-9._-')
    [ -n "$name" ] && [ -d "${TMPDIR:-/tmp}/$name" ] && printf '%s\n' "${TMPDIR:-/tmp}/$name"
  fi
  return 0
}

# The Wine processes of prefix P that are still there: their program is Wine's, and WINEPREFIX in
# their environment names P. One that had not reached its server when the server was told to end
# (a service starting as the program finished, on a loaded machine) is not among those the server
# ends; it may then wait for ever on a pipe of its own, keeping the test's output open, and CTest
# with it.
tavik_wine_stragglers() {
  local environ environs pid
  environs=$(env -u WINEPREFIX grep -lzxF -- "WINEPREFIX=$1" /proc/[0-9]*/environ 2>/dev/null)
  for environ in $environs; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    case $(readlink "/proc/$pid/exe" 2>/dev/null) in
      */wine*) printf '%s\n' "$pid" ;;
    esac
  done
  return 0
}

tavik_wine_stop() {
  local prefix=$1
  [ -d "$prefix" ] || return 0
  local server_dir pid
  server_dir=$(tavik_wine_server_dir "$prefix")
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX=$prefix timeout 10 wineserver -w >/dev/null 2>&1 || true
  for pid in $(tavik_wine_stragglers "$prefix"); do kill -KILL "$pid" 2>/dev/null; done
  [ -n "$server_dir" ] && rm -rf -- "$server_dir"
  rm -f -- "$prefix/wineserver"
}

tavik_wine_template() {
  local cache template
  cache=$(tavik_wine_cache_dir)
  template="$cache/prefix-$(tavik_wine_template_key)"
  if [ -f "$template/.tavik-ready" ]; then
    printf '%s\n' "$template"
    return 0
  fi
  mkdir -p "$cache"
  (
    # One creator at a time; the others wait here and then find it made.
    flock -w 300 9 || { echo "wine-prefix: timed out waiting for $cache/.lock" >&2; exit 1; }
    if [ ! -f "$template/.tavik-ready" ]; then
      local work
      work=$(mktemp -d "$cache/making.XXXXXX")
      # No display while the prefix is made: nothing needs one, and no window can wait for a click.
      if ! env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$work" \
          timeout 300 wineboot --init >"$work.log" 2>&1; then
        echo "wine-prefix: wineboot failed, see $work.log" >&2
        tavik_wine_stop "$work"
        exit 1
      fi
      tavik_wine_stop "$work"
      rm -f -- "$work.log"
      touch "$work/.tavik-ready"
      rm -rf -- "$template"
      mv -- "$work" "$template"
    fi
  ) 9>"$cache/.lock" || return 1
  printf '%s\n' "$template"
}

tavik_wine_prefix_new() {
  local template prefix
  template=$(tavik_wine_template) || return 1
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/tavik-wine.XXXXXX") || return 1
  rmdir -- "$prefix"
  # Hard links where the file system allows them, a full copy (under a second) where it does not.
  if ! cp -al -- "$template" "$prefix" 2>/dev/null; then
    rm -rf -- "$prefix"
    cp -a -- "$template" "$prefix" || return 1
  fi
  # Break the links of everything Wine may rewrite in place: the registry and the .ini files.
  local f
  while IFS= read -r -d '' f; do
    cp --remove-destination -p -- "$template/${f#"$prefix"/}" "$f"
  done < <(find "$prefix" -maxdepth 3 -type f \( -name '*.reg' -o -name '*.ini' \) -print0)
  rm -f -- "$prefix/.tavik-ready" "$prefix/wineserver"
  printf '%s\n' "$prefix"
}

tavik_wine_prefix_drop() {
  local prefix=$1
  [ -n "$prefix" ] && [ -d "$prefix" ] || return 0
  tavik_wine_stop "$prefix"
  rm -rf -- "$prefix"
}

# Wine reads some settings once, as the session's desktop starts (the X11 driver's monitors among
# them), and keeps what it read in the registry: the values are written in a session of their
# own, without a display, which has ended before the caller's programs start theirs.
tavik_wine_prefix_set() {
  local prefix=$1
  shift
  while (( $# >= 3 )); do
    env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" \
      timeout 120 wine reg add "$1" /v "$2" /d "$3" /f >/dev/null 2>&1 || return 1
    shift 3
  done
  WINEPREFIX=$prefix timeout 60 wineserver -w >/dev/null 2>&1
}
