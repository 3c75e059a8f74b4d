#!/usr/bin/env bash
# The built program on two real RandR outputs (Xorg's dummy driver: DUMMY0 at 0,0 and DUMMY1
# right of it, 1920x1080 each, both with a 640x480 mode), under openbox, the primary on either:
# the primary output alone switches to 640x480 and shows the picture, the other keeps its mode
# and shows the desktop; away (another window activated, another workspace shown) every output
# has the desktop's mode, back the same output switches again; a click on the picture ends it
# with 0 and every output as it was. And where the primary's mode changed while away, the
# picture comes back scaled on the new mode, which the end leaves. Exit 77 (skipped) when not
# root (Xorg with a driver of its own needs it) or without the tools.
set -u
program=${1:?usage: outputs_test.sh PATH-TO-TARNAVEL}
[ "$(id -u)" -eq 0 ] || { echo "SKIP: Xorg with the dummy driver runs as root only"; exit 77; }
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
require_tools Xorg xdotool xrandr xsetroot xwd convert openbox wmctrl xterm
driver=/usr/lib/xorg/modules/drivers/dummy_drv.so
[ -e "$driver" ] || { echo "SKIP: no $driver (xserver-xorg-video-dummy)"; exit 77; }

# No input devices of the machine's (the pointer is XTEST's), no snippets of the system's.
cat >"$work/xorg.conf" <<'EOF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 1080
    Modes "1920x1080"
  EndSubSection
EndSection
EOF
mkdir "$work/conf.d"
XVFB_SERVER="Xorg -config $work/xorg.conf -configdir $work/conf.d -logfile $work/xorg.log" xvfb_start ||
  { tail -n 5 "$work/xorg.log"; exit 1; }
# The driver tells DUMMY1 connected only once the outputs are probed again (a plain xrandr), and
# SDL passes over a disconnected output.
for mode in 1920x1080 640x480 800x600; do xrandr --addmode DUMMY1 "$mode" || exit 1; done
xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0 && xrandr >/dev/null || exit 1
openbox >/dev/null 2>&1 &
started+=("$!")
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
xsetroot -solid '#204080'

# The screen's size and every output that shows a mode: name, primary or not, mode and place.
# Fails when xrandr tells no screen.
outputs() {
  xrandr --current | awk '/^Screen/ { sub(",", "", $10); print "screen " $8 "x" $10; seen = 1 }
    / connected/ { print $1, ($3 == "primary" ? "primary " $4 : $3) } END { exit !seen }'
}
# The set-up the checks compare with.
note_layout() { layout=$(outputs) || { echo "FAIL: xrandr tells no screen"; exit 1; }; }
# Within 5 s: our output at mode $1 in its place, the picture whole on it (scaled to its width),
# the screen and the other output as they were, the other showing the desktop.
shown() {
  local i want box lit desktop w=${1%x*}
  want=$(awk -v o="$ours" -v g="$1+$ours_x+0" '$1 == o { $0 = o " primary " g } 1' <<<"$layout")
  box=$((banner_width * w / frame_width))x$((banner_height * w / frame_width))
  box+=+$((ours_x + banner_x * w / frame_width))+$((banner_y * w / frame_width))
  for i in $(seq 25); do
    if [ "$(outputs)" = "$want" ]; then
      xwd -root -silent | convert xwd:- "$work/shot.png"
      lit=$(lit_share "$work/shot.png" "$box") desktop=$(desktop_share "$work/shot.png" "$other_x")
      awk -v b="$lit" -v d="$desktop" 'BEGIN { exit !(b > 0.05 && b < 0.6 && d == 1) }' && break
    fi
    sleep 0.2
  done
  echo "  $(outputs | tr '\n' ';') banner lit ${lit:-?}, the other output's desktop ${desktop:-?}"
  [ "$(outputs)" = "$want" ] &&
    awk -v b="${lit:-0}" -v d="${desktop:-0}" 'BEGIN { exit !(b > 0.05 && b < 0.6 && d == 1) }'
}
# Within 5 s, the screen and every output as in `layout`.
as_before() {
  local i
  for i in $(seq 50); do [ "$(outputs)" = "$layout" ] && break; sleep 0.1; done
  echo "  $(outputs | tr '\n' ';')"
  [ "$(outputs)" = "$layout" ]
}
away() { as_before && kill -0 "$pid" 2>/dev/null; }
# Another window (an xterm) on the other output at $3, then the program, the primary output $1
# at $2; `layout` is the set-up before.
start() {
  ours=$1 ours_x=$2 other_x=$3
  xrandr --output "$ours" --primary
  note_layout
  xterm -T away -geometry 60x20+$((other_x + 100))+50 -e sleep 60 >/dev/null 2>&1 &
  other_pid=$!
  started+=("$other_pid")
  other=$(find_window 20 --name '^away$')
  "$program" 2>"$work/err" &
  pid=$!
  started+=("$pid")
  window=$(find_window 20 --onlyvisible --pid "$pid")
}
ends() {  # a click on the picture ends it within 5 s with 0, nothing on stderr
  xdotool mousemove $((ours_x + 320)) 240 click 1
  wait_end
  echo "  status $status, stderr: $(head -c 300 "$work/err")"
  kill "$other_pid"
  [ "$status" -eq 0 ] && [ ! -s "$work/err" ]
}

# primary, its place, the other's place
for row in "DUMMY1 1920 0" "DUMMY0 0 1920"; do
  # shellcheck disable=SC2086
  start $row
  what="primary $ours"
  check "$what: a window ($window); only the primary output switched, the picture on it" \
    shown 640x480
  # Away: another window activated; another workspace shown (the manager unmaps ours).
  for how in window workspace; do
    if [ $how = window ]; then xdotool windowactivate "$other" 2>/dev/null; else wmctrl -s 1; fi
    check "$what: away ($how), every output at the desktop's mode, the program still there" away
    if [ $how = window ]; then xdotool windowactivate "$window" 2>/dev/null; else wmctrl -s 0; fi
    check "$what: back ($how), the same output switched again, the picture on it" shown 640x480
  done
  check "$what: a click on the picture ends it with 0, stderr empty" ends
  check "$what: at the end, the screen and every output as they were" as_before
done

# The primary output's mode, off the screen's corner, changed while away: SDL could give back
# only the mode it noted at its start, so back, the picture is scaled on the new one, which the
# end leaves as it is.
start DUMMY1 1920 0
what="primary DUMMY1, its mode changed while away"
check "$what: at 640x480" shown 640x480
xdotool windowactivate "$other" 2>/dev/null
check "$what: away, every output at the desktop's mode" away
xrandr --output DUMMY1 --mode 800x600
note_layout
xdotool windowactivate "$window" 2>/dev/null
check "$what: back, the picture scaled whole on the new mode" shown 800x600
check "$what: a click on the picture ends it with 0, stderr empty" ends
check "$what: at the end, the screen and every output as the user left them" as_before
echo "outputs_test: $failed failed"
[ "$failed" -eq 0 ]
