#!/usr/bin/env bash
# The built program in its real window, on an X server of its own (Xvfb, 640x480x16): the
# window covers the screen, the screen is black outside the banner and the text, after the
# process was stopped for 2 s no rate line reads above 62 (no burst of frames to catch up), a
# click ends the program with status 0 within a second, and without a display it fails with
# one line on stderr. Exit 77 (skipped) when the X tools are missing.
set -u
program=${1:?usage: real_window_test.sh PATH-TO-TARNAVEL}
. "$(dirname "$0")/../scripts/xvfb.sh"

work=$(mktemp -d)
trap 'end_started; xvfb_stop; wait 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/script_lib.sh"
require_tools Xvfb xdotool xwd convert xwininfo tesseract

# --- Without a display -----------------------------------------------------------------
# No Wayland either: without XDG_RUNTIME_DIR there is none to be found.
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR timeout 20 "$program" >/dev/null 2>"$work/no-display.err"
status=$?
echo "without a display: status $status, stderr: $(head -c 300 "$work/no-display.err")"
check "without a display the program fails" test "$status" -ne 0 -a "$status" -ne 124
check "without a display stderr holds one line" \
  test "$(wc -l <"$work/no-display.err")" -eq 1 -a -s "$work/no-display.err"

# --- On an X server of its own ---------------------------------------------------------
xvfb_start || exit 1
"$program" 2>"$work/program.err" &
pid=$!
started+=("$pid")
window=$(find_window 20 --onlyvisible --pid "$pid")
[ -n "$window" ] || { echo "FAIL: no window appeared; the program said: $(cat "$work/program.err")"; exit 1; }

info=$(xwininfo -id "$window")
field() { sed -n "s/^ *$1: *//p" <<<"$info"; }
echo "window $window at $(field 'Absolute upper-left X'),$(field 'Absolute upper-left Y')" \
  "size $(field Width)x$(field Height), $(field 'Map State')"
check "the window covers the screen" \
  test "$(field 'Absolute upper-left X')" = 0 -a "$(field 'Absolute upper-left Y')" = 0 \
  -a "$(field Width)" = 640 -a "$(field Height)" = 480 -a "$(field 'Map State')" = IsViewable

# The first frames take a moment: look until both the banner and the text are there.
shot=$work/screen.ppm
drawn=false
for _ in $(seq 100); do
  if xvfb_screenshot "$shot" 2>/dev/null &&
    [ "$(region_max "$shot" "$banner_geometry")" -gt 0 ] &&
    [ "$(region_max "$shot" "$lines_geometry")" -gt 0 ]; then
    drawn=true
    break
  fi
  sleep 0.1
done
check "the banner and the text are drawn" $drawn
outside=$(max_outside "$shot" "$banner_rect" "$lines_rect")
check "the screen is black outside the banner and the text (brightest: $outside)" \
  test "$outside" -eq 0

# Stopped and continued: the frames missed are not made up, so the rate lines of the next
# 3 s (three rate periods) read no more than the refresh, 60, give or take two.
sleep 1
kill -STOP "$pid"
sleep 2
kill -CONT "$pid"
xvfb_capture "$work/after-stop" 12 250
rates=()
for f in "$work"/after-stop/*.xwd; do
  rate=$(rate_unscaled "xwd:$f")
  [ -n "$rate" ] && rates+=("$rate")
done
echo "rate lines after the stop: ${rates[*]}"
check "after a 2 s stop the rate line is read (${#rates[@]} of 12 shots)" test "${#rates[@]}" -ge 6
check "after a 2 s stop no rate line reads above 62" \
  awk -v r="${rates[*]}" 'BEGIN { n = split(r, a, " "); for (i = 1; i <= n; i++) if (a[i] > 62) exit 1 }'

# A click ends it, promptly and cleanly, and the window goes with it.
xvfb_click_to_end "$pid" 1
status=$?
check "a click ends the program within a second with status 0 (got $status)" test "$status" -eq 0
check "the window is gone" gone "$window"
[ -s "$work/program.err" ] && echo "the program said: $(cat "$work/program.err")"
echo "real_window_test: $failed failed"
[ "$failed" -eq 0 ]
