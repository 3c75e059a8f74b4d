#!/usr/bin/env bash
# Every way the built program can end, under Xvfb (640x480x16): its exit status, what it
# says, and that its window is gone afterwards. Bounded in time throughout.
# Exit 77 (skipped) when the X tools are missing.
set -u
program=${1:?usage: exit_paths_test.sh PATH-TO-TARNAVEL}
texture=$(dirname "$program")/texture.bmp
. "$(dirname "$0")/../scripts/xvfb.sh"

work=$(mktemp -d)
chmod 755 "$work"
. "$(dirname "$0")/script_lib.sh"
trap 'end_started; xvfb_stop; wait 2>/dev/null; rm -rf "$work"' EXIT
require_tools Xvfb xdotool xwininfo xmessage

# Runs a program directory's tarnavel and expects it to fail at start-up: status 1, one
# line on stderr that mentions WORD, no window left behind.
expect_start_failure() {  # WHAT DIR WORD [env ...]
  local what=$1 dir=$2 word=$3
  shift 3
  env "$@" timeout 20 "$dir/tarnavel" >/dev/null 2>"$dir/err"
  local status=$?
  echo "$what: status $status: $(head -c 200 "$dir/err")"
  check "$what: exits 1" test "$status" -eq 1
  check "$what: one line on stderr" test "$(grep -vc 'XDG_RUNTIME_DIR' "$dir/err")" -eq 1
  check "$what: it names the fault" grep -q "$word" "$dir/err"
  check "$what: no window is left" no_window
}
# The server answers, and no window of the program's is on it.
no_window() {
  xwininfo -root >/dev/null 2>&1 || return 1
  xdotool search --name '^Tarnavel$' >/dev/null 2>&1
  [ $? -eq 1 ]
}
skipped=false

# The server is there for the looks for a window left behind, which the cases without a
# display do not see.
xvfb_start || exit 1

# ---- without a display ------------------------------------------------------------------
dir=$(make_dir nodisplay)
expect_start_failure "no display" "$dir" "display" -u DISPLAY -u WAYLAND_DISPLAY
# DISPLAY names a server that is not there (no number that high is in use).
expect_start_failure "no server at DISPLAY" "$dir" "display" -u WAYLAND_DISPLAY DISPLAY=:9999

# ---- ending a running program ---------------------------------------------------------------
for how in click SIGINT SIGTERM; do
  dir=$(make_dir "$how")
  start_program "$dir"
  check "$how: a window appeared" test -n "$window"
  case $how in
    click) xdotool mousemove 320 240 click 1 ;;
    SIG*) kill -s "${how#SIG}" "$pid" ;;
  esac
  wait_end
  check "$how: exits 0 (got $status)" test "$status" -eq 0
  check "$how: the window is gone" gone "$window"
done

# ---- a request to end while the display is away -------------------------------------------
# Away, the program sleeps between its looks (no spinning), and a request to end wakes it.
dir=$(make_dir away)
start_program "$dir"
xmessage -geometry 60x30+570+440 focus >/dev/null 2>&1 &
other=$!
started+=("$other")
other_id=$(find_window 20 --onlyvisible --class xmessage)
xdotool windowfocus --sync "$other_id"
sleep 0.5
check "away: the other window has the focus" test -n "$other_id"
busy=$(ticks "$pid") && sleep 2 && busy=$(($(ticks "$pid") - busy)) || busy=ended
check "away: under a tenth of a core over 2 s ($busy of $(($(getconf CLK_TCK) * 2)) ticks)" \
  test "$busy" != ended -a "$busy" -lt "$(($(getconf CLK_TCK) / 5))"
begin=$(date +%s%N)
kill -s TERM "$pid"
wait_end
took=$((($(date +%s%N) - begin) / 1000000))
check "SIGTERM while away: exits 0 (got $status)" test "$status" -eq 0
check "SIGTERM while away: ends within a second (took $took ms)" test "$took" -lt 1000
kill "$other" 2>/dev/null

# ---- a bad strip at start-up -----------------------------------------------------------------
dir=$(make_dir missing); rm "$dir/texture.bmp"
expect_start_failure "texture.bmp missing" "$dir" "File not found"
dir=$(make_dir empty); : >"$dir/texture.bmp"
expect_start_failure "texture.bmp empty" "$dir" "Invalid file format"
dir=$(make_dir truncated); head -c 1000 "$texture" >"$dir/texture.bmp"
expect_start_failure "texture.bmp truncated" "$dir" "truncated"
dir=$(make_dir directory); rm "$dir/texture.bmp"; mkdir "$dir/texture.bmp"
expect_start_failure "texture.bmp a directory" "$dir" "not a regular file"
dir=$(make_dir huge)
# 100000 x 100000 pixels declared in a 54-byte file.
printf 'BM\066\000\000\000\000\000\000\000\066\000\000\000\050\000\000\000\240\206\001\000\240\206\001\000\001\000\030\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000' >"$dir/texture.bmp"
expect_start_failure "texture.bmp with a huge declared size" "$dir" "too large"
dir=$(make_dir unreadable); chmod 000 "$dir/texture.bmp"
if [ "$(id -u)" -eq 0 ]; then
  # Root reads any file; run the program as nobody so the permissions count.
  if command -v setpriv >/dev/null; then
    expect_start_failure "texture.bmp unreadable" "$dir" "Permission denied" \
      setpriv --reuid=nobody --regid=nogroup --clear-groups --
  else
    echo "SKIP: texture.bmp unreadable (root, and no setpriv)"
    skipped=true
  fi
else
  expect_start_failure "texture.bmp unreadable" "$dir" "Permission denied"
fi

# ---- no usable font ---------------------------------------------------------------------------
dir=$(make_dir nofont)
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$dir/fonts.conf"
expect_start_failure "no font" "$dir" "font" FONTCONFIG_FILE="$dir/fonts.conf"

echo "exit_paths_test: $failed failed"
[ "$failed" -eq 0 ] || exit 1
# A case left out is a skip, not a pass.
! $skipped || exit 77
