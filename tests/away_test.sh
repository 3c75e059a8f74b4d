#!/usr/bin/env bash
# The built program under one X window manager on Xvfb 1920x1080 with a real 640x480 mode: a
# click, a close request and SIGTERM end it with 0 and the mode back. Shown, the screen shows
# the whole picture and nothing of the manager's. Away (another window activated, twice, then
# one made full screen first) it is out of the way: that window shows whole, no pixel of ours
# over it; what is left of ours shows the last frame (a tiling manager keeps it beside), or
# nothing (iconified); the mode is the desktop's and the program idle. Back, it is full screen
# at 640x480 again and animating. Exit 77 (skipped) when the manager cannot start.
set -u
usage="usage: away_test.sh PATH-TO-TARNAVEL awesome|herbstluftwm|i3|jwm|mutter|openbox|xfwm4"
program=${1:?$usage}
wm=${2:?$usage}
case $wm in
  mutter | xfwm4) needs=("$wm" dbus-run-session) ;;
  awesome | herbstluftwm | i3 | jwm | openbox) needs=("$wm") ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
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
require_tools Xvfb xdotool wmctrl xrandr xsetroot xwd xwininfo xprop convert xterm "${needs[@]}"

XVFB_SCREEN=1920x1080x24
xvfb_start || exit 1
case $wm in
  i3) printf 'focus_follows_mouse no\n' >"$work/i3.conf"
    i3 -c "$work/i3.conf" >"$work/wm.log" 2>&1 & ;;
  mutter) dbus-run-session -- mutter --x11 --replace >"$work/wm.log" 2>&1 & ;;
  openbox) openbox >"$work/wm.log" 2>&1 & ;;
  xfwm4) dbus-run-session -- xfwm4 --replace >"$work/wm.log" 2>&1 & ;;
  *) "$wm" >"$work/wm.log" 2>&1 & ;;
esac
wm_pid=$!
started+=("$wm_pid")
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
wmctrl -m >/dev/null 2>&1 || { echo "SKIP: $wm did not start: $(tail -n 3 "$work/wm.log")"; exit 77; }
# Its start-up script (herbstluftwm's lays out its monitors) may still run.
sleep 1
add_mode
# A desktop that is not black, so that a black frame left behind shows.
xsetroot -solid '#204080'

start() {
  "$program" 2>"$work/err" &
  pid=$!
  started+=("$pid")
  window=$(find_window 20 --onlyvisible --pid "$pid")
  [ -n "$window" ] && mode_becomes 640x480
}
# Whether FILE's top left 640x480 shows the frame: the banner lit where the frame has it, the
# text at the top left, nothing else lit (no bar, panel or tray of the manager's).
frame_in() {
  local banner text rest
  convert "$1" -crop 640x480+0+0 +repage "$work/top-left.png" 2>/dev/null || return 1
  banner=$(lit_share "$work/top-left.png" "$banner_geometry")
  text=$(convert "$work/top-left.png" -crop 200x40+10+8 +repage -fill white +opaque black \
    -format '%[fx:mean]' info:)
  rest=$(convert "$work/top-left.png" -crop 640x200+0+280 +repage -format '%[fx:round(255*maxima)]' \
    info:)
  echo "  banner lit ${banner:-?}, text lit ${text:-?}, brightest below the banner ${rest:-?}"
  awk -v b="${banner:-0}" -v t="${text:-0}" -v r="${rest:-255}" \
    'BEGIN { exit !(b > 0.05 && b < 0.6 && t > 0.01 && r == 0) }'
}
no_frame_in() { ! frame_in "$1"; }
shown_whole() {  # within 4 s
  local i
  for i in $(seq 20); do
    xwd -root -silent 2>/dev/null | convert xwd:- "$work/shown.png" 2>/dev/null
    frame_in "$work/shown.png" >"$work/shown.txt" && break
    sleep 0.2
  done
  cat "$work/shown.txt"
  frame_in "$work/shown.png" >/dev/null
}
# X, Y, W, H of a window on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}
# Within 5 s, the window shown over the whole output; a manager may keep it at the desktop's
# size. An iconified window keeps its place and size too.
covers_output() {
  local i x y w h shown
  for i in $(seq 50); do
    read -r x y w h <<<"$(geometry "$1")"
    shown=$(xwininfo -id "$1" | awk '/Map State:/ { print $NF }')
    [ "$x $y $shown" = "0 0 IsViewable" ] && [ "$w" -ge 640 ] && [ "$h" -ge 480 ] && break
    sleep 0.1
  done
  echo "  $w x $h at $x,$y, ${shown:-no map state}"
  [ "$x $y $shown" = "0 0 IsViewable" ] && [ "$w" -ge 640 ] && [ "$h" -ge 480 ]
}
# Not the last frame before going away, and moving now: another window over the banner would
# pass the first alone.
moving_anew() { moves_from "$before" && animates; }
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

share() {  # FILE X Y W H COLOUR: the share of the rectangle's pixels that are COLOUR
  convert "$1" -crop "$4x$5+$2+$3" +repage -fill white -opaque "$6" -fill black +opaque white \
    -format '%[fx:mean]' info:
}

check "$wm: started for the focus round trips" start
check "$wm: shown, the screen shows the whole picture, nothing over it" shown_whole
before=$(banner)
# One round away and back: another window (all red, text and cursor too) activated; with
# "fullscreen" it is made full screen first.
round() {
  local how=$1 red red_pid rx ry rw rh red_share state ox oy ow oh frame used
  xterm -T "away-red-$how" -bw 0 -fn fixed -bg red -fg red -cr red -geometry 60x20+1100+300 \
    -e sleep 60 >/dev/null 2>&1 &
  red_pid=$!
  started+=("$red_pid")
  red=$(find_window 20 --name "^away-red-$how\$")
  [ -n "$red" ] || { echo "FAIL: $wm: the other window did not show"; failed=$((failed + 1)); return; }
  if [ "$how" = fullscreen ]; then
    # Made full screen at the desktop's mode, ours back in front of it; then made active,
    # raised over ours (some managers leave the X input focus with ours).
    xdotool windowactivate "$red" 2>/dev/null
    mode_becomes "$desktop"
    wmctrl -i -r "$red" -b add,fullscreen
    sleep 0.5
    xdotool windowactivate "$window" 2>/dev/null
    check "$wm, $how: ours in front of the other full-screen window, at 640x480" mode_becomes 640x480
    sleep 0.5
  fi
  xdotool windowactivate "$red" 2>/dev/null
  check "$wm, $how: away, the desktop's mode is back" mode_becomes "$desktop"
  sleep 1
  xwd -root -silent | convert xwd:- "$work/away.png"
  read -r rx ry rw rh <<<"$(geometry "$red")"
  red_share=$(share "$work/away.png" "$rx" "$ry" "$rw" "$rh" red)
  check "$wm, $how: away, the focused window shows whole, none of ours over it (red $red_share of $rw x $rh)" \
    awk -v f="$red_share" 'BEGIN { exit !(f == 1) }'
  state=$(xprop -id "$window" WM_STATE 2>/dev/null | awk '/window state/ { print $NF }')
  read -r ox oy ow oh <<<"$(geometry "$window")"
  echo "  ours: WM_STATE $state, $ow x $oh at $ox,$oy; the other: $rw x $rh at $rx,$ry"
  if [ "$state" = Iconic ] || [ $((ow * oh)) -le 1 ]; then
    # Gone (iconified, or shrunk to a point where the manager keeps it mapped): the frame does
    # not stay at the top left, where the mode had it.
    check "$wm, $how: away and gone, nothing of ours stays on the screen" \
      no_frame_in "$work/away.png"
  elif [ "$how" != fullscreen ]; then
    # Beside it: the last frame, scaled into the window with its aspect kept: the banner's
    # middle row shows the strip through the letters, the bars and the rest are black.
    frame=$(convert "$work/away.png" -crop "${ow}x$oh+$ox+$oy" +repage -resize "${frame_width}x$frame_height!" \
      -crop "${banner_width}x8+$banner_x+$((banner_y + banner_height / 2 - 4))" +repage -fill white +opaque black -format '%[fx:mean]' info:)
    check "$wm, $how: away and beside it, ours shows the last frame (banner lit $frame)" \
      awk -v f="$frame" 'BEGIN { exit !(f > 0.05 && f < 0.8) }'
  fi
  used=$(t0=$(ticks "$pid") && sleep 3 && t1=$(ticks "$pid") && echo $((t1 - t0)))
  check "$wm, $how: away, the program idles (${used:-it ended}: ticks of 300 in 3 s)" test "${used:-4}" -le 3
  xdotool windowactivate "$window" 2>/dev/null
  check "$wm, $how: back, the mode is 640x480 again" mode_becomes 640x480
  check "$wm, $how: back, full screen" covers_output "$window"
  check "$wm, $how: back, it animates" moving_anew
  check "$wm, $how: back, the screen shows the whole picture, nothing over it" shown_whole
  before=$(banner)
  kill "$red_pid" 2>/dev/null
}
round first
round again
round fullscreen
# The manager replaced by a new copy while the banner shows: the old one leaves the focus to
# no window, which nobody took; the program keeps its mode and full screen.
replace_manager() {
  case $wm in
    openbox) openbox --replace >"$work/wm2.log" 2>&1 & ;;
    i3) i3 --replace -c "$work/i3.conf" >"$work/wm2.log" 2>&1 & ;;
    *) return 1 ;;
  esac
  started+=("$!")
}
if replace_manager; then
  sleep 2
  check "$wm, replaced: the mode is still 640x480" mode_becomes 640x480
  check "$wm, replaced: still full screen" covers_output "$window"
  check "$wm, replaced: it animates" animates
fi
xdotool mousemove 320 240 click 1
check "$wm: back, a click ends it with 0, the mode back" ended_cleanly
echo "away_test $wm: $failed failed"
[ "$failed" -eq 0 ]
