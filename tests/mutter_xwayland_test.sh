#!/usr/bin/env bash
# The built program forced to X11 under mutter as a Wayland compositor (headless, one 1280x720
# virtual monitor), through mutter's Xwayland: no mode switch, the frame scaled 1.5 times with
# its aspect kept between black bars, the rate line at 55-65; another window activated, ours is
# iconified; activated again, full screen, and the first click then ends it with 0.
# Exit 77 (skipped) when mutter cannot start.
set -u
program=${1:?usage: mutter_xwayland_test.sh PATH-TO-TARNAVEL}

work=$(mktemp -d)
. "$(dirname "$0")/script_lib.sh"
session=
cleanup() {
  end_started
  # The command mutter started, then mutter (the session's child), whose end ends the session.
  [ -s "$work/run/x11" ] && kill "$(cut -d' ' -f1 "$work/run/x11")" 2>/dev/null
  if [ -n "$session" ]; then
    while read -r child; do kill "$child" 2>/dev/null; done < <(ps -o pid= --ppid "$session")
  fi
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
require_tools mutter dbus-run-session Xwayland
require_tools --fail xdotool xrandr xwd xprop xterm convert tesseract
mkdir -m 700 "$work/run"
# The command mutter starts once its Xwayland is up tells how to reach it (its variables are
# its own).
# shellcheck disable=SC2016
env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/run" dbus-run-session -- \
  mutter --wayland --headless --virtual-monitor 1280x720 --wayland-display=tarnavel-mutter -- \
  sh -c 'echo "$$ $DISPLAY $XAUTHORITY" >"$XDG_RUNTIME_DIR/x11"; exec sleep 600' >"$work/mutter.log" 2>&1 &
session=$!
for _ in $(seq 100); do [ -s "$work/run/x11" ] && break; sleep 0.1; done
[ -s "$work/run/x11" ] || { echo "SKIP: mutter did not start: $(tail -n 3 "$work/mutter.log")"; exit 77; }
read -r _ xdisplay xauthority <"$work/run/x11"
export DISPLAY=$xdisplay XAUTHORITY=$xauthority XDG_RUNTIME_DIR=$work/run
unset WAYLAND_DISPLAY
# No session bus for the program: libdbus would start one for the X display, slowly.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null
desktop=$(current_mode)

SDL_VIDEODRIVER=x11 "$program" 2>"$work/err" &
pid=$!
started+=("$pid")
window=$(find_window 20 --onlyvisible --pid "$pid")
[ -n "$window" ] || { echo "FAIL: no window; the program said: $(cat "$work/err")"; exit 1; }
sleep 2
check "no mode switch: the output stays at $desktop (got $(current_mode))" test "$(current_mode)" = "$desktop"
xwd -id "$window" -silent | convert xwd:- "$work/shot.png"
check "the window covers the output ($(identify -format %wx%h "$work/shot.png"))" \
  test "$(identify -format %wx%h "$work/shot.png")" = 1280x720
check "the frame scaled with its aspect kept, between black bars" picture_right "$work/shot.png"
r=$(rate "$work/shot.png")
check "the rate line reads 55-65 (${r:-nothing})" test "${r:-0}" -ge 55 -a "${r:-0}" -le 65

xterm -T away-red -bw 0 -fn fixed -bg red -e sleep 60 >/dev/null 2>&1 &
started+=("$!")
red=$(find_window 10 --name '^away-red$')
xdotool windowactivate "$red" 2>/dev/null
sleep 1
state=$(xprop -id "$window" WM_STATE | awk '/window state/ { print $NF }')
check "another window activated: ours is iconified (WM_STATE $state)" test "$state" = Iconic
xdotool windowactivate "$window" 2>/dev/null
sleep 1
full_screen() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
check "activated again: full screen ($(xprop -id "$window" _NET_WM_STATE))" full_screen
xdotool mousemove 640 360 click 1
wait_end
check "the first click after the return ends it with 0 (status $status, stderr: $(head -c 200 "$work/err"))" \
  test "$status" -eq 0 -a ! -s "$work/err"
echo "mutter_xwayland_test: $failed failed"
[ "$failed" -eq 0 ]
