#!/usr/bin/env bash
# The built program under one X window manager (i3, mutter or openbox) on Xvfb 1920x1080 with
# a real 640x480 mode: a click, a close request and SIGTERM end it with 0 and the mode back.
# Away (another window activated) it is out of the way: that window shows whole, no pixel of
# ours over it; what is left of ours shows the last frame (a tiling manager keeps it beside),
# or nothing (iconified); the mode is the desktop's and the program idle. Back, it is full
# screen at 640x480 again and animating. Exit 77 (skipped) when the manager cannot start.
set -u
program=${1:?usage: away_test.sh PATH-TO-TARNAVEL i3|mutter|openbox}
wm=${2:?usage: away_test.sh PATH-TO-TARNAVEL i3|mutter|openbox}
. "$(dirname "$0")/../scripts/xvfb.sh"

work=$(mktemp -d)
. "$(dirname "$0")/script_lib.sh"
wm_pid=
cleanup() {
  # dbus-run-session ends neither its bus nor mutter when it is killed: they go first.
  if [ -n "$wm_pid" ]; then
    while read -r child; do kill "$child" 2>/dev/null; done < <(ps -o pid= --ppid "$wm_pid")
  fi
  end_started
  xvfb_stop
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
require_tools Xvfb xdotool wmctrl xrandr xsetroot xwd xwininfo xprop convert xterm
case $wm in
  i3) require_tools i3 ;;
  mutter) require_tools mutter dbus-run-session ;;
  openbox) require_tools openbox ;;
esac

XVFB_SCREEN=1920x1080x24
xvfb_start || exit 1
case $wm in
  i3) printf 'focus_follows_mouse no\n' >"$work/i3.conf"
    i3 -c "$work/i3.conf" >"$work/wm.log" 2>&1 & ;;
  mutter) dbus-run-session -- mutter --x11 --replace >"$work/wm.log" 2>&1 & ;;
  openbox) openbox >"$work/wm.log" 2>&1 & ;;
esac
wm_pid=$!
started+=("$wm_pid")
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
wmctrl -m >/dev/null 2>&1 || { echo "SKIP: $wm did not start: $(tail -n 3 "$work/wm.log")"; exit 77; }
add_mode
# A desktop that is not black, so that a black frame left behind shows.
xsetroot -solid '#204080'

start() {
  "$program" 2>"$work/err" &
  pid=$!
  started+=("$pid")
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
  [ -n "$window" ] && mode_becomes 640x480
}
ended_cleanly() {  # the program ends within 5 s with 0, nothing on stderr, the mode back
  wait_end
  echo "  status $status, mode $(current_mode), stderr: $(head -c 300 "$work/err")"
  [ "$status" -eq 0 ] && [ ! -s "$work/err" ] && mode_becomes "$desktop"
}
for how in click close SIGTERM; do
  check "$wm: started for the $how, full screen at 640x480" start
  sleep 0.3
  case $how in
    click) xdotool mousemove 320 240 click 1 ;;
    close) wmctrl -i -c "$window" ;;
    SIGTERM) kill -TERM "$pid" ;;
  esac
  check "$wm: the $how ends it with 0, stderr empty, the mode back" ended_cleanly
done

# X, Y, W, H of a window on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}
share() {  # FILE X Y W H COLOUR: the share of the rectangle's pixels that are COLOUR
  convert "$1" -crop "$4x$5+$2+$3" +repage -fill white -opaque "$6" -fill black +opaque white \
    -format '%[fx:mean]' info:
}

check "$wm: started for the focus round trip" start
before=$(banner)
# A window all red, text and cursor too, that takes the focus.
xterm -T away-red -bw 0 -fn fixed -bg red -fg red -cr red -geometry 60x20+1100+300 -e sleep 60 \
  >/dev/null 2>&1 &
started+=("$!")
red=$(timeout 10 xdotool search --sync --name '^away-red$' 2>/dev/null | head -n 1)
[ -n "$red" ] || { echo "FAIL: $wm: the other window did not show"; exit 1; }
xdotool windowactivate "$red" 2>/dev/null
check "$wm: away, the desktop's mode is back" mode_becomes "$desktop"
sleep 1
xwd -root -silent | convert xwd:- "$work/away.png"
read -r rx ry rw rh <<<"$(geometry "$red")"
red_share=$(share "$work/away.png" "$rx" "$ry" "$rw" "$rh" red)
check "$wm: away, the focused window shows whole, none of ours over it (red $red_share of $rw x $rh)" \
  awk -v f="$red_share" 'BEGIN { exit !(f == 1) }'
state=$(xprop -id "$window" WM_STATE 2>/dev/null | awk '/window state/ { print $NF }')
read -r ox oy ow oh <<<"$(geometry "$window")"
echo "  ours: WM_STATE $state, $ow x $oh at $ox,$oy; the other: $rw x $rh at $rx,$ry"
if [ "$state" = Iconic ]; then
  # Gone: nothing of the frame (black) at the top left, where the mode had it.
  black=$(share "$work/away.png" 0 0 640 480 black)
  check "$wm: away and iconified, nothing of ours stays on the screen (black $black)" \
    below "$black" 0.01
else
  # Beside it: the last frame, scaled into the window with its aspect kept: the banner's middle
  # row shows the strip through the letters, the bars and the rest are black.
  frame=$(convert "$work/away.png" -crop "${ow}x$oh+$ox+$oy" +repage -resize "${frame_width}x$frame_height!" \
    -crop "${banner_width}x8+$banner_x+$((banner_y + banner_height / 2 - 4))" +repage -fill white +opaque black -format '%[fx:mean]' info:)
  check "$wm: away and beside it, ours shows the last frame (banner lit $frame)" \
    awk -v f="$frame" 'BEGIN { exit !(f > 0.05 && f < 0.8) }'
fi
used=$(t0=$(ticks "$pid") && sleep 3 && t1=$(ticks "$pid") && echo $((t1 - t0)))
check "$wm: away, the program idles (${used:-it ended}: ticks of 300 in 3 s)" test "${used:-4}" -le 3
xdotool windowactivate "$window" 2>/dev/null
check "$wm: back, the mode is 640x480 again" mode_becomes 640x480
read -r ox oy ow oh <<<"$(geometry "$window")"
check "$wm: back, full screen ($ow x $oh at $ox,$oy)" test "$ox $oy $ow $oh" = "0 0 640 480"
check "$wm: back, it animates" moves_from "$before"
xdotool mousemove 320 240 click 1
check "$wm: back, a click ends it with 0, the mode back" ended_cleanly
echo "away_test $wm: $failed failed"
[ "$failed" -eq 0 ]
