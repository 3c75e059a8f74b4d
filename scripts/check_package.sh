#!/usr/bin/env bash
# Checks what a person installs: `cmake --install` into a scratch DESTDIR (files in place,
# desktop entry, AppStream metadata and manual page valid, the launcher on the PATH answers
# --version and runs the program from another directory and a click ends it), then the
# Debian package CPack builds (version, architecture, dependencies, contents, lintian).
# Needs a finished build.
# Usage: scripts/check_package.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
. scripts/xvfb.sh

scratch=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; xvfb_stop; rm -rf "$scratch"' EXIT
work=$scratch
. tests/script_lib.sh

# --- cmake --install -------------------------------------------------------------------
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ -z "$prefix" ]; then
  echo "check_package: $build is not a configured build directory" >&2
  exit 1
fi
DESTDIR="$scratch/stage" cmake --install "$build" >/dev/null
root=$scratch/stage$prefix
program=$root/lib/tarnavel/tarnavel
# The program holds the text more than once (the --version answer, the text for `strings`).
version=$(strings "$program" | sed -n 's/^Tarnavel \([0-9][0-9.]*\)$/\1/p' | sort -u)

check "program in lib/tarnavel" test -x "$program"
check "version string in the installed program" test -n "$version"
check "texture.bmp beside the program" cmp -s "$build/texture.bmp" "$root/lib/tarnavel/texture.bmp"
check "bin/tarnavel is a relative symlink to the program" \
  test "$(readlink "$root/bin/tarnavel")" = ../lib/tarnavel/tarnavel
for size in 16 32 48 64 128; do
  check "${size}px icon in the hicolor theme" \
    cmp -s "resources/tarnavel-$size.png" "$root/share/icons/hicolor/${size}x$size/apps/tarnavel.png"
done
app_id=org.example.tarnavel
desktop=$root/share/applications/$app_id.desktop
metainfo=$root/share/metainfo/$app_id.metainfo.xml
check "desktop entry is valid" desktop-file-validate "$desktop"
check "desktop entry runs the launcher" grep -qx Exec=tarnavel "$desktop"
check "desktop entry names the icon" grep -qx Icon=tarnavel "$desktop"
check "AppStream metadata in share/metainfo" test -f "$metainfo"
check "AppStream metadata names its desktop entry" \
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo"
# Errors and warnings fail it (status 3); validate-tree also matches it with the entry.
appstream_ok() {  # DIR
  local out status=0
  out=$(appstreamcli validate-tree --no-net --explain "$1" 2>&1) || status=$?
  while IFS= read -r line; do echo "  appstreamcli: $line"; done <<<"$out"
  return "$status"
}
check "appstreamcli validate-tree --no-net (installed tree)" appstream_ok "$root"

# The manual page: gzipped where man looks, and groff has nothing to say about it (what
# lintian runs, as it runs it).
page=$root/share/man/man6/tarnavel.6.gz
man_quiet() {
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || return 1
  [ -z "$warnings" ] || { echo "$warnings" >&2; return 1; }
}
check "manual page in share/man/man6" gzip -t "$page"
check "manual page renders without a groff warning" man_quiet
check "man -l shows the page's name line" \
  grep -q '^ *tarnavel - full-screen banner animation' <(MANWIDTH=80 man -l "$page" 2>/dev/null)
check "manual page names this release" grep -q "Tarnavel $version" <(MANWIDTH=80 man -l "$page" 2>/dev/null)

doc=$root/share/doc/tarnavel
check "copyright file states the licence" grep -qx 'License: Expat' "$doc/copyright"
check "changelog's newest entry is this release" \
  test "$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l- -S Version)" = "$version"

# The options answer from any directory, with no display.
check "installed launcher answers --version" \
  test "$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/tarnavel" --version)" = "Tarnavel $version"

# The launcher from a directory without texture.bmp: the program must find its own.
mkdir "$scratch/elsewhere"
xvfb_start
(cd "$scratch/elsewhere" && exec "$root/bin/tarnavel") &
pid=$!
check "installed launcher shows the window" xvfb_wait_window Tarnavel 10 "$pid"
sleep 1
xvfb_screenshot "$scratch/screen.png"
# The banner sits in the middle of the screen; all black there means nothing was drawn.
banner=$(convert "$scratch/screen.png" -crop "$banner_geometry" +repage -format '%[fx:maxima]' info:)
check "banner drawn in the middle of the screen (brightest $banner)" \
  awk -v v="$banner" 'BEGIN { exit !(v > 0.2) }'
status=0
xvfb_click_to_end "$pid" || status=$?
pid=""
check "installed program ends on a click with status 0 (got $status)" test "$status" -eq 0

# The XScreenSaver hack: its link finds the program and its strip, and SIGTERM ends it.
hack=$root/libexec/xscreensaver/tarnavel
check "libexec/xscreensaver/tarnavel links to the program" \
  test "$(readlink "$hack")" = ../../lib/tarnavel/tarnavel
hack_config=$root/share/xscreensaver/config/tarnavel.xml
check "the hack's settings run it with --root" grep -q '<command arg="--root"/>' "$hack_config"
check "the hack's settings have a field for the words" grep -qF 'arg="--text %"' "$hack_config"
check "the hack's settings have a file chooser for the strip" grep -qF 'arg="--texture %"' "$hack_config"
(cd "$scratch/elsewhere" && exec "$hack" --root) &
pid=$!
sleep 1.5
xvfb_screenshot "$scratch/hack.png"
banner=$(convert "$scratch/hack.png" -crop "$banner_geometry" +repage -format '%[fx:maxima]' info:)
check "the hack draws the banner on the root window (brightest $banner)" \
  awk -v v="$banner" 'BEGIN { exit !(v > 0.2) }'
kill -TERM "$pid" 2>/dev/null
status=0
wait "$pid" || status=$?
pid=""
check "the hack ends on SIGTERM with status 0 (got $status)" test "$status" -eq 0
xvfb_stop

# --- cpack -------------------------------------------------------------------------------
# The build configured again, so that CMake says its warnings once more, then CPack: a warning
# from either fails it.
if ! { cmake "$build" && cpack --config "$build/CPackConfig.cmake" -B "$build/package"; } >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  exit 1
fi
no_warning() { ! grep -E -A 4 'Warning|WARNING' "$scratch/cpack.log" >&2; }
check "CMake and CPack give no warning" no_warning
deb=$build/package/tarnavel_${version}_$(dpkg --print-architecture).deb
check "package file $deb" test -f "$deb"
control=$(dpkg-deb -I "$deb" control)
field() { sed -n "s/^$1: //p" <<<"$control"; }
check "package version is the program's ($version)" test "$(field Version)" = "$version"
check "package architecture" test "$(field Architecture)" = "$(dpkg --print-architecture)"
depends=$(field Depends)
for dep in fonts-dejavu-core libsdl2-2.0-0 libfreetype6 libfontconfig1 libc6; do
  check "package depends on $dep" grep -qE "(^|, )$dep( |,|$)" <<<"$depends"
done
check "package has a maintainer" test -n "$(field Maintainer)"
check "package section" test "$(field Section)" = x11

dpkg-deb -x "$deb" "$scratch/deb"
for path in usr/lib/tarnavel/tarnavel usr/lib/tarnavel/texture.bmp \
  usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml \
  usr/share/man/man6/tarnavel.6.gz usr/share/doc/tarnavel/copyright \
  usr/share/doc/tarnavel/changelog.gz; do
  check "package holds /$path" test -f "$scratch/deb/$path"
done
for size in 16 32 48 64 128; do
  check "package holds the ${size}px icon" \
    test -f "$scratch/deb/usr/share/icons/hicolor/${size}x$size/apps/tarnavel.png"
done
check "appstreamcli validate-tree --no-net (package)" appstream_ok "$scratch/deb"

# Any error or warning fails it, and so does any hardening tag: the missing fortified
# functions and immediate binding are only informational. All tags are shown.
lintian_out=$scratch/lintian.txt
lintian_ok() {
  local status=0
  lintian --display-info --fail-on error,warning --tag-display-limit 0 "$deb" >"$lintian_out" 2>&1 ||
    status=$?
  grep -v '^running with root privileges' "$lintian_out" | sed 's/^/  lintian: /'
  return "$status"
}
check "lintian reports no error or warning" lintian_ok
# grep's 1 only: 2 is a missing report.
no_hardening_tag() { grep -q ' hardening-' "$lintian_out"; [ $? -eq 1 ]; }
check "lintian reports no hardening tag" no_hardening_tag
check "package's /usr/bin/tarnavel links to the program" \
  test "$(readlink "$scratch/deb/usr/bin/tarnavel")" = ../lib/tarnavel/tarnavel
check "package's XScreenSaver hack links to the program" \
  test "$(readlink "$scratch/deb/usr/libexec/xscreensaver/tarnavel")" = ../../lib/tarnavel/tarnavel
check "package holds the hack's settings" test -f "$scratch/deb/usr/share/xscreensaver/config/tarnavel.xml"
check "stripped program keeps its version string" \
  grep -qx "Tarnavel $version" <(strings "$scratch/deb/usr/lib/tarnavel/tarnavel")

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
