# Sourced by the end-to-end tests whose programs refuse to run as root (sway, XScreenSaver,
# swayidle). as_user COMMAND [ARGS...] runs a command as the unprivileged user "tavik-test",
# made on first use, when the tests run as root, and as the caller otherwise; the variables
# named in AS_USER_KEEP (space-separated) are passed through, with HOME and XDG_RUNTIME_DIR
# set to directories of that user's own. user_copy FILE... copies files (the programs under
# test, say) to a directory that user can read, wherever the build lies, and prints the new
# paths one a line. user_dir makes an empty directory that user owns and prints its path.
# start_user_program LOG COMMAND... runs a command as that user in the background (see there).

tavik_test_user=tavik-test
tavik_user_root=""

_user_root() {
  if [ -z "$tavik_user_root" ]; then
    tavik_user_root=$(mktemp -d "${TMPDIR:-/tmp}/tavik-user.XXXXXX")
    chmod 755 "$tavik_user_root"
    mkdir -m 700 "$tavik_user_root/home" "$tavik_user_root/runtime"
    if [ "$(id -u)" -eq 0 ]; then
      if ! id "$tavik_test_user" >/dev/null 2>&1; then
        useradd --system --no-create-home --shell /bin/sh "$tavik_test_user" 2>/dev/null ||
          id "$tavik_test_user" >/dev/null 2>&1 || return 1
      fi
      chown "$tavik_test_user:" "$tavik_user_root/home" "$tavik_user_root/runtime"
    fi
  fi
}

user_dir() {
  _user_root || return 1
  local dir
  dir=$(mktemp -d "$tavik_user_root/dir.XXXXXX")
  [ "$(id -u)" -eq 0 ] && chown "$tavik_test_user:" "$dir"
  echo "$dir"
}

user_copy() {
  _user_root || return 1
  local file
  for file in "$@"; do
    cp "$file" "$tavik_user_root/"
    chmod a+rx "$tavik_user_root/$(basename "$file")"
    echo "$tavik_user_root/$(basename "$file")"
  done
}

as_user() {
  _user_root || return 1
  local keep=() name
  for name in ${AS_USER_KEEP:-}; do
    [ -n "${!name+x}" ] && keep+=("$name=${!name}")
  done
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$tavik_test_user" -- env -i PATH=/usr/local/bin:/usr/bin:/bin \
      HOME="$tavik_user_root/home" XDG_RUNTIME_DIR="$tavik_user_root/runtime" "${keep[@]}" "$@"
  else
    env HOME="$tavik_user_root/home" XDG_RUNTIME_DIR="$tavik_user_root/runtime" "${keep[@]}" "$@"
  fi
}

# Made when sourced, so that user_copy and user_dir in a command substitution share it.
_user_root || { echo "cannot make the unprivileged test user" >&2; return 1; }

# Removes what user_copy and user_dir made; the user itself stays for the next test.
user_cleanup() {
  [ -n "$tavik_user_root" ] && rm -rf -- "$tavik_user_root"
  tavik_user_root=""
}

# start_user_program LOG COMMAND...: the command as the user, in the background, its output in
# LOG, through a shell that writes the command's own id first (runuser passes no signal on) to
# the file that user_pid_file then names; the cleanup (tests/e2e-lib.sh) ends it by that id.
user_pid_file=""
start_user_program() {
  local log=$1 dir
  shift
  dir=$(user_dir) || fail "no folder for the id of $1"
  user_pid_file=$dir/pid
  on_cleanup kill_pid_file "$user_pid_file"
  # shellcheck disable=SC2016  # the user's shell expands them
  as_user sh -c 'echo $$ >"$0"; exec "$@"' "$user_pid_file" "$@" >"$log" 2>&1 &
}
