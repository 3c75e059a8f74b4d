#!/usr/bin/env bash
# The built program on a screen split into two RandR monitors (Xvfb 3840x1080, xrandr
# --setmonitor, one primary), under openbox, with and without a 640x480 mode and with the
# primary on either side: no mode switch (it would shrink both monitors to the one corner),
# the picture scaled whole on the primary monitor, the other monitor left as it was, and a
# click on the picture ends it with 0 and the screen as it was. Exit 77 (skipped) without the
# tools.
set -u
program=${1:?usage: monitors_test.sh PATH-TO-TARNAVEL}
. "$(dirname "$0")/../scripts/xvfb.sh"
work=$(mktemp -d)
. "$(dirname "$0")/script_lib.sh"
cleanup() {
  end_started
  xvfb_stop
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
require_tools Xvfb xdotool xrandr xsetroot xwd convert openbox wmctrl

screen_size() { xrandr --current | awk '/^Screen/ { sub(",", "", $10); print $8 "x" $10 }'; }
# FILE X: the share of lit pixels where the picture, scaled 2.25 times onto the 1920x1080
# monitor at X, has the banner.
banner_lit() {
  convert "$1" -crop "675x67+$(($2 + 240 + 382))+506" +repage -fill white +opaque black \
    -format '%[fx:mean]' info:
}

for primary in left right; do
  for mode in without with; do
    what="primary $primary, $mode a 640x480 mode"
    XVFB_SCREEN=3840x1080x24 xvfb_start || exit 1
    openbox >/dev/null 2>&1 &
    started+=("$!")
    for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
    if [ "$primary" = left ]; then names=('*L' R); else names=(L '*R'); fi
    xrandr --setmonitor "${names[0]}" 1920/508x1080/286+0+0 screen
    xrandr --setmonitor "${names[1]}" 1920/508x1080/286+1920+0 none
    [ "$mode" = with ] && add_mode
    xsetroot -solid '#204080'
    if [ "$primary" = left ]; then ours=0 other=1920; else ours=1920 other=0; fi
    "$program" 2>"$work/err" &
    pid=$!
    started+=("$pid")
    window=$(find_window 20 --onlyvisible --pid "$pid")
    shown() {
      local i
      for i in $(seq 25); do
        xwd -root -silent | convert xwd:- "$work/shot.png"
        lit=$(banner_lit "$work/shot.png" "$ours") other_share=$(desktop_share "$work/shot.png" "$other")
        awk -v b="$lit" -v d="$other_share" 'BEGIN { exit !(b > 0.05 && b < 0.6 && d == 1) }' && break
        sleep 0.2
      done
      echo "  screen $(screen_size), banner lit $lit on the primary, the other monitor's desktop $other_share"
      [ "$(screen_size)" = 3840x1080 ] &&
        awk -v b="$lit" -v d="$other_share" 'BEGIN { exit !(b > 0.05 && b < 0.6 && d == 1) }'
    }
    check "$what: a window ($window), the screen whole, the picture on the primary monitor" shown
    xdotool mousemove $((ours + 960)) 540 click 1
    wait_end
    echo "  status $status, screen $(screen_size), stderr: $(head -c 300 "$work/err")"
    check "$what: a click on the picture ends it with 0, the screen as it was" \
      test "$status" -eq 0 -a ! -s "$work/err" -a "$(screen_size)" = 3840x1080
    end_started
    started=()
    xvfb_stop
  done
done
echo "monitors_test: $failed failed"
[ "$failed" -eq 0 ]
