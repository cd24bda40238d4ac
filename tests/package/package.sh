#!/usr/bin/env bash
# The packages as a user gets them: the manual page, the Debian package (its contents, its
# dependencies, lintian, and installing and purging it for real, where no tavik is installed
# already, which it leaves alone), and the Windows zip.
# Usage: package.sh CASE. The environment names SOURCE_DIR, the build's CPACK_CONFIG, and for
# the zip SCR, the Tavik.scr the build made.
set -uo pipefail
# shellcheck source=tests/e2e-lib.sh
source "$(dirname "$0")/../e2e-lib.sh"
: "${SOURCE_DIR:?}"
e2e_begin

purge_tavik() { dpkg --purge tavik >/dev/null 2>&1; }

# Makes the packages of the build in $work/out and prints the path of the one named $1 (in a
# command substitution: the caller ends the test when it fails).
make_package() {
  cpack --config "${CPACK_CONFIG:?}" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(tail -n 5 "$work/cpack.log")"
  [ -f "$work/out/$1" ] || fail "no $1 in: $(ls "$work/out")"
  echo "$work/out/$1"
}

case_man() {
  local page=$SOURCE_DIR/docs/tavik.6 section
  MANWIDTH=80 man --warnings -l "$page" >"$work/page" 2>"$work/warnings" || fail "man failed"
  [ -s "$work/warnings" ] && fail "man warns: $(cat "$work/warnings")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENDING "IDLE DAEMONS" "EXIT STATUS" ENVIRONMENT \
                 FILES AUTHOR COPYRIGHT "SEE ALSO"; do
    grep -qx "$section" "$work/page" || fail "no section $section"
  done
  # The recipes, as a user would type them, each on a line of its own.
  sed 's/^ *//' "$work/page" >"$work/lines"
  for recipe in "xset s 300" "xss-lock -- tavik &" "xautolock -time 5 -locker tavik &" \
                "swayidle -w timeout 300 tavik &" \
                "swayidle timeout 300 tavik timeout 600 'swaylock -f' &" \
                'tavik -root \n\' "tavik --idle 300 &" "xautolock -time 10 -locker 'i3lock -n' &" \
                "XSECURELOCK_SAVER=/usr/libexec/xscreensaver/tavik xsecurelock" \
                "gsettings set org.mate.screensaver themes \"['screensavers-tavik']\""; do
    grep -qxF "$recipe" "$work/lines" || fail "no recipe \"$recipe\""
  done
  # The version a Linux user sees is the package's, in the page's footer and under --version.
  : "${VERSION:?}"
  grep -qE "^Tavik $VERSION +[0-9]{4}-[0-9]{2}-[0-9]{2} +TAVIK\(6\)$" "$work/page" ||
    fail "the page is not of version $VERSION: $(tail -n 1 "$work/page")"
  grep -qF "tavik $VERSION, on standard output" "$work/lines" || fail "--version is not said to print tavik $VERSION"
}

case_deb() {
  local deb
  deb=$(make_package "tavik_1.1.0-1_amd64.deb") || exit 1

  # Every file, its mode and owner; nothing else.
  dpkg-deb -c "$deb" | awk '{ print $1, $2, $6, $7, $8 }' >"$work/contents"
  cat >"$work/expected" <<'EOC'
drwxr-xr-x root/root ./usr/  
drwxr-xr-x root/root ./usr/bin/  
-rwxr-xr-x root/root ./usr/bin/tavik  
drwxr-xr-x root/root ./usr/libexec/  
drwxr-xr-x root/root ./usr/libexec/xscreensaver/  
lrwxrwxrwx root/root ./usr/libexec/xscreensaver/tavik -> ../../bin/tavik
drwxr-xr-x root/root ./usr/share/  
drwxr-xr-x root/root ./usr/share/applications/  
drwxr-xr-x root/root ./usr/share/applications/screensavers/  
-rw-r--r-- root/root ./usr/share/applications/screensavers/tavik.desktop  
drwxr-xr-x root/root ./usr/share/doc/  
drwxr-xr-x root/root ./usr/share/doc/tavik/  
-rw-r--r-- root/root ./usr/share/doc/tavik/changelog.Debian.gz  
-rw-r--r-- root/root ./usr/share/doc/tavik/copyright  
drwxr-xr-x root/root ./usr/share/doc/tavik/examples/  
-rw-r--r-- root/root ./usr/share/doc/tavik/examples/tavik-idle.desktop  
drwxr-xr-x root/root ./usr/share/man/  
drwxr-xr-x root/root ./usr/share/man/man6/  
-rw-r--r-- root/root ./usr/share/man/man6/tavik.6.gz  
drwxr-xr-x root/root ./usr/share/xscreensaver/  
drwxr-xr-x root/root ./usr/share/xscreensaver/config/  
-rw-r--r-- root/root ./usr/share/xscreensaver/config/tavik.xml  
EOC
  diff "$work/expected" "$work/contents" >&2 || fail "the package's files differ (- expected, + found)"

  local field
  for field in "Package: tavik" "Version: 1.1.0-1" "Architecture: amd64" "Section: x11" \
               "Priority: optional" "Maintainer: Tavik maintainers <"; do
    dpkg-deb -f "$deb" | has_match "^$field" || fail "no \"$field\" in: $(dpkg-deb -f "$deb")"
  done

  # Each library the program needs is the dependency on the package that has it, as
  # dpkg-shlibdeps found it: a list written by hand would miss one or name the wrong package.
  dpkg-deb -x "$deb" "$work/root"
  local depends library path package
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in $(readelf -d "$work/root/usr/bin/tavik" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v lib="$library" '$1 == lib && /x86-64/ { print $NF; exit }')
    [ -n "$path" ] || fail "$library: not found on this machine"
    package=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$package" ] || package=$(dpkg -S "$path" | head -n 1 | cut -d: -f1)
    tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | has_match -xF "$package" ||
      fail "$library is in $package, not in: $depends"
  done
  grep -q "libc6 (>= " <<<"$depends" || fail "no versioned libc6 in: $depends"

  file "$work/root/usr/bin/tavik" | has_match ", stripped" || fail "the program is not stripped"
  # A gzip header with a name or a time stamp in it makes another package from the same source.
  local gz
  for gz in usr/share/man/man6/tavik.6.gz usr/share/doc/tavik/changelog.Debian.gz; do
    [ "$(od -An -tx1 -j3 -N5 "$work/root/$gz" | tr -d ' ')" = 0000000000 ] ||
      fail "$gz carries a name or a time stamp"
  done
  zcat "$work/root/usr/share/man/man6/tavik.6.gz" | cmp -s - "$SOURCE_DIR/docs/tavik.6" ||
    fail "the manual page is not docs/tavik.6"

  local xml=$work/root/usr/share/xscreensaver/config/tavik.xml
  xmllint --noout "$xml" || fail "tavik.xml is not well formed"
  [ "$(xmllint --xpath 'string(/screensaver/@_label)' "$xml")" = Tavik ] || fail "tavik.xml does not name Tavik"
  [ "$(xmllint --xpath 'string(/screensaver/@name)' "$xml")" = tavik ] || fail "tavik.xml is not for tavik"

  # The screen-saver managers' theme, and the autostart entry a user copies: valid entries
  # (desktop-file-validate's hints aside) that run what the README says.
  local entry key
  for entry in "usr/share/applications/screensavers/tavik.desktop:Exec=tavik -root" \
               "usr/share/doc/tavik/examples/tavik-idle.desktop:Exec=tavik --idle 300"; do
    desktop-file-validate --no-hints "$work/root/${entry%%:*}" >&2 || fail "${entry%%:*} is not valid"
    for key in "${entry#*:}" "TryExec=tavik" "Type=Application" "Name=Tavik"; do
      grep -qxF "$key" "$work/root/${entry%%:*}" || fail "no $key in ${entry%%:*}"
    done
  done
  grep -qx "Categories=Screensaver;" "$work/root/usr/share/applications/screensavers/tavik.desktop" ||
    fail "the theme is not in the category the managers list"
  # An example, not an autostart of the package's own: nothing starts the watch for everyone.
  [ ! -e "$work/root/etc" ] || fail "the package installs under /etc: $(find "$work/root/etc")"

  # Each idle daemon and locker that the README's recipes use is suggested.
  local suggests program
  suggests=$(dpkg-deb -f "$deb" Suggests | tr ',|' '\n' | sed 's/^ *//; s/ .*//')
  for program in xss-lock xautolock swayidle xscreensaver xsecurelock i3lock swaylock; do
    grep -qxF "$program" <<<"$suggests" || fail "$program is not suggested: $(dpkg-deb -f "$deb" Suggests)"
  done
  dpkg-deb -f "$deb" Description | has_match -F -- "--idle" || fail "the description does not name --idle"

  # Errors fail the test; warnings and notes are listed for whoever looks.
  local linter=(lintian --fail-on error --pedantic --display-info)
  [ "$(id -u)" -eq 0 ] && linter+=(--allow-root)
  # lintian leaves files of its own in the temporary folder: it gets one that goes with the test.
  mkdir "$work/tmp"
  TMPDIR=$work/tmp "${linter[@]}" "$deb" >"$work/lintian" 2>&1
  local status=$?
  sed 's/^/  lintian: /' "$work/lintian"
  [ "$status" -eq 0 ] || fail "lintian reports errors"
}

# The files the package installs, and the directories it makes (as dpkg-deb lists them).
package_paths() {
  dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$'
}

# installed_before DEB: says what tavik the machine has already, if it has one: a package
# dpkg knows of in any state (config files left, half installed...), or any file that the
# package would install. Silent, and false, when there is none.
installed_before() {
  local status path
  status=$(dpkg-query -W -f='${Status}' tavik 2>/dev/null)
  if [ -n "$status" ] && [ "$status" != "unknown ok not-installed" ]; then
    echo "a tavik package is on this machine ($status)"
    return 0
  fi
  while read -r path; do
    [ -d "$path" ] && [ ! -L "$path" ] && continue
    if [ -e "$path" ] || [ -L "$path" ]; then
      echo "$path is on this machine already"
      return 0
    fi
  done < <(package_paths "$1")
  return 1
}

# begin_install_case: what the cases that install into the machine start with. They need root,
# and, as they install a tavik and purge it, a machine with no tavik of its own: that would be
# the user's, and it is left alone. Sets deb to the package of the build.
deb=""
begin_install_case() {
  [ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
  deb=$(make_package "tavik_1.1.0-1_amd64.deb") || exit 1
  local found
  found=$(installed_before "$deb") &&
    skip "$found; this test installs and purges a tavik of its own, so it leaves that one alone"
}

case_install() {
  begin_install_case
  # The machine as it was: the package goes again, however the test ends.
  on_cleanup purge_tavik
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" \
    >"$work/apt.log" 2>&1 || fail "apt-get install: $(tail -n 5 "$work/apt.log")"
  dpkg -L tavik >"$work/listed" || fail "dpkg -L tavik"
  local file
  for file in /usr/bin/tavik /usr/libexec/xscreensaver/tavik /usr/share/man/man6/tavik.6.gz \
              /usr/share/xscreensaver/config/tavik.xml /usr/share/doc/tavik/copyright \
              /usr/share/applications/screensavers/tavik.desktop \
              /usr/share/doc/tavik/examples/tavik-idle.desktop; do
    grep -qx "$file" "$work/listed" || fail "dpkg -L does not list $file"
  done

  [ "$(command -v tavik)" = /usr/bin/tavik ] || fail "tavik on the PATH is $(command -v tavik)"
  [ "$(readlink -f /usr/libexec/xscreensaver/tavik)" = /usr/bin/tavik ] ||
    fail "XScreenSaver's tavik is not the installed program"
  MANPAGER=cat MANWIDTH=80 man 6 tavik >"$work/page" 2>"$work/man.err" || fail "man 6 tavik: $(cat "$work/man.err")"
  grep -qx "IDLE DAEMONS" "$work/page" || fail "man 6 tavik shows: $(head -n 5 "$work/page")"

  start_display 800x600
  start_saver tavik
  wait_for_window Form1
  xwininfo -id "$window" | has_match "Width: 800" || fail "tavik from the PATH is not full screen"
  sleep 0.3
  expect_input_ends key a

  DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q tavik >"$work/apt.log" 2>&1 ||
    fail "apt-get remove --purge: $(tail -n 5 "$work/apt.log")"
  dpkg-query -W -f='${Status}' tavik 2>/dev/null | has_match installed && fail "tavik is still installed"
  # Every file the package had is gone; its directories that nothing else uses too.
  while read -r file; do
    [ -d "$file" ] && [ ! -L "$file" ] && continue
    [ -e "$file" ] || [ -L "$file" ] && fail "$file is still there after the purge"
  done <"$work/listed"
  for file in /usr/share/doc/tavik /usr/libexec/xscreensaver /usr/share/xscreensaver/config; do
    [ -d "$file" ] || continue
    [ "$file" = /usr/share/doc/tavik ] && fail "$file is still there after the purge"
    dpkg -S "$file" >/dev/null 2>&1 || fail "$file is left behind, owned by no package"
  done
  true
}

# machine_state DEB: what the machine has of tavik: dpkg's record of it, and each path of the
# package that exists, with its type, mode, owner, size, time and checksum.
machine_state() {
  local path
  dpkg -s tavik 2>&1
  dpkg -L tavik 2>&1
  while read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    stat -c '%n %F %a %U:%G %s %Y' "$path"
    [ -f "$path" ] && [ ! -L "$path" ] && md5sum "$path"
    [ -L "$path" ] && readlink "$path"
  done < <(package_paths "$1")
  return 0
}

# A tavik the user installed before the tests, from the package and by hand: the install case
# skips, saying why, and the installation is as it was.
case_install_kept() {
  begin_install_case
  local found
  dpkg-deb -x "$deb" "$work/root"
  local how status
  for how in package by-hand; do
    if [ "$how" = package ]; then
      on_cleanup purge_tavik
      dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || fail "dpkg -i: $(tail -n 5 "$work/dpkg.log")"
    else
      on_cleanup rm -f /usr/bin/tavik
      install -m 755 "$work/root/usr/bin/tavik" /usr/bin/tavik
    fi
    machine_state "$deb" >"$work/before"
    bash "$0" install >"$work/nested.log" 2>&1
    status=$?
    [ "$status" -eq 77 ] || fail "$how: the install case ended with $status: $(tail -n 5 "$work/nested.log")"
    grep -q "^SKIP: .*leaves that one alone$" "$work/nested.log" ||
      fail "$how: the install case did not say why it skipped: $(cat "$work/nested.log")"
    echo "  $how: $(grep '^SKIP' "$work/nested.log")"
    machine_state "$deb" >"$work/after"
    diff "$work/before" "$work/after" >&2 || fail "$how: the installation changed (- before, + after)"
    if [ "$how" = package ]; then purge_tavik; else rm -f /usr/bin/tavik; fi
  done
  found=$(installed_before "$deb") && fail "after the test: $found"
  true
}

# cmake --install --strip, into a prefix of the user's, installs what the package holds: the
# same files, links and modes, each file byte for byte (the program stripped as the package's).
case_prefix_install() {
  local deb path
  deb=$(make_package "tavik_1.1.0-1_amd64.deb") || exit 1
  dpkg-deb -x "$deb" "$work/root"
  cmake --install "$(dirname "${CPACK_CONFIG:?}")" --strip --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install: $(tail -n 5 "$work/install.log")"
  (cd "$work/root/usr" && find . -mindepth 1 -printf '%M %p %l\n' | sort) >"$work/packaged"
  (cd "$work/prefix" && find . -mindepth 1 -printf '%M %p %l\n' | sort) >"$work/installed"
  diff "$work/packaged" "$work/installed" >&2 || fail "the installed files differ from the package's (- package, + installed)"
  while read -r path; do
    cmp -s "$work/root/usr/$path" "$work/prefix/$path" || fail "$path is not the package's"
  done < <(cd "$work/prefix" && find . -type f)
}

case_zip() {
  : "${SCR:?}"
  local zip
  zip=$(make_package "Tavik-1.1.0-win32.zip") || exit 1
  unzip -Z1 "$zip" | sort >"$work/names"
  printf '%s\n' Tavik-1.1.0-win32/Install.txt Tavik-1.1.0-win32/Tavik.scr |
    sort >"$work/expected"
  diff "$work/expected" "$work/names" >&2 || fail "the zip's files differ (- expected, + found)"
  unzip -p "$zip" Tavik-1.1.0-win32/Tavik.scr | cmp - "$SCR" || fail "Tavik.scr in the zip is not the build's"
  unzip -p "$zip" Tavik-1.1.0-win32/Install.txt >"$work/note"
  grep -q "Right-click Tavik.scr and choose Install" "$work/note" || fail "the note does not say how to install"
  grep -q "Uninstall" "$work/note" || fail "the note does not say how to uninstall"
  grep -q "^Tavik ${VERSION:?}, " "$work/note" || fail "the note is not of release $VERSION: $(head -n 1 "$work/note")"
  # Notepad on older Windows shows a file with bare line feeds as one line.
  [ "$(grep -c $'\r$' "$work/note")" -eq "$(wc -l <"$work/note")" ] || fail "the note's lines do not end in CR LF"
}

case=${1:?a case}
case $case in
  man) case_man ;;
  deb) case_deb ;;
  install) case_install ;;
  install_kept) case_install_kept ;;
  prefix_install) case_prefix_install ;;
  zip) case_zip ;;
  *) fail "no case $case" ;;
esac
echo "ok: $case"
