#!/usr/bin/env bash
# The built program animating in its real window under Xvfb (640x480x16): the strip shows
# only inside the banner's letters and moves; the rate line reads the display's refresh
# (Xvfb says none, so 60) give or take five once it has run 3 s; taking the focus away stops
# it and giving the focus back resumes it, a hundred times over; then a click ends it with
# status 0. Exit 77 (skipped) when the X tools are missing.
set -u
program=${1:?usage: real_window_animation_test.sh PATH-TO-TARNAVEL}
. "$(dirname "$0")/../scripts/xvfb.sh"

work=$(mktemp -d)
program_pid=
other_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/script_lib.sh"
require_tools Xvfb xdotool xwd convert xmessage tesseract

xvfb_start || exit 1
"$program" 2>"$work/program.err" &
program_pid=$!
ours=$(find_window 20 --onlyvisible --pid "$program_pid")
[ -n "$ours" ] || { echo "FAIL: no window; the program said: $(cat "$work/program.err")"; exit 1; }
sleep 0.5

xwd -root -silent | convert xwd:- "$work/shot.png"
# Inside the banner some pixels are lit (the strip through the letters) and most are black
# (the overlay); a row strip above and below it is black.
lit=$(convert "$work/shot.png" -crop "$banner_geometry" +repage -fill white +opaque black -format '%[fx:mean]' info:)
check "the strip shows through part of the banner only (lit fraction $lit)" \
  awk -v f="$lit" 'BEGIN { exit !(f > 0.05 && f < 0.6) }'
around=$(max_outside "$work/shot.png" "$banner_rect" "$lines_rect")
check "black around the banner and the text" test "$around" -eq 0
check "the banner animates" moves_from "$(banner)"

# The rate line, read off the screen: its corner made 4x larger, dark on white.
sleep 2.5
xwd -root -silent | convert xwd:- "$work/rate.png"
rate=$(rate_unscaled "$work/rate.png")
check "after 3 s the rate line reads 55 to 65 (read: '${rate}')" \
  awk -v r="$rate" 'BEGIN { exit !(r != "" && r >= 55 && r <= 65) }'
check "and the banner still animates" moves_from "$(banner)"

# Another window to take the focus: a small one in a corner, away from the banner.
xmessage -geometry 60x30+570+440 focus >/dev/null 2>&1 &
other_pid=$!
other=$(find_window 20 --onlyvisible --class xmessage)
[ -n "$other" ] || { echo "FAIL: the other window did not appear"; exit 1; }

xdotool windowfocus --sync "$other"
sleep 0.3
check "with the focus elsewhere the animation stops" holds_still
still=$(banner)
xdotool windowfocus --sync "$ours"
check "with the focus back it resumes" moves_from "$still"

for _ in $(seq 100); do
  xdotool windowfocus "$other"
  sleep 0.02
  xdotool windowfocus "$ours"
  sleep 0.02
done
sleep 0.3
kill -0 "$program_pid" 2>/dev/null
check "still running after a hundred focus losses" test $? -eq 0
check "and still animating" moves_from "$(banner)"

xvfb_click_to_end "$program_pid" 5
status=$?
program_pid=
check "a click ends it with status 0 (got $status)" test "$status" -eq 0
[ -s "$work/program.err" ] && echo "the program said: $(cat "$work/program.err")"
echo "real_window_animation_test: $failed failed"
[ "$failed" -eq 0 ]
