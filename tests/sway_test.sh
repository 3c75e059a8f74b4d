#!/usr/bin/env bash
# The built program under sway (nested in Xvfb, with Xwayland), on a 1280x720 output. Started
# plainly (DISPLAY set, as every Wayland desktop has it) it is a native Wayland client; forced to
# X11 it runs through Xwayland without a mode switch. Both ways: the frame scaled 1.5 times
# between black bars, the rate line at 55-65; the focus moved to another window (swaymsg focus),
# that window shows whole; focused again, full screen; the first click then ends it with 0. With
# two outputs the picture stays on the first across the return, the second left as it was, then
# the other window whole there.
# Exit 77 (skipped) when sway cannot start.
set -u
program=${1:?usage: sway_test.sh PATH-TO-TARNAVEL}
. "$(dirname "$0")/../scripts/sway.sh"

work=$(mktemp -d)
chmod 755 "$work"
. "$(dirname "$0")/script_lib.sh"
trap 'end_started; sway_stop; wait 2>/dev/null; rm -rf "$work"' EXIT
require_tools sway swaymsg grim Xwayland
require_tools --fail Xvfb xdotool xwininfo xterm convert tesseract
# A sanitizer build on Wayland: SDL's Wayland driver keeps a few blocks to the end (as in
# wayland_test.sh).
echo 'leak:libSDL2-2.0.so' >>"$work/lsan.supp"
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
sway_start || { echo "SKIP: sway did not start"; exit 77; }
# Where nobody can run it.
mkdir "$work/program"
cp "$program" "$work/program/tarnavel"
cp "$(dirname "$program")/texture.bmp" "$work/program/texture.bmp"
chmod -R a+rX "$work/program"

shows() {  # SHELL: a window of the program's, of that shell (xdg_shell, xwayland), within 10 s
  for _ in $(seq 100); do
    sway_msg "[pid=$pid shell=\"$1\"] mark --add ours" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
ended_with_zero() {
  wait_end
  echo "  status $status, stderr: $(head -c 300 "$work/err")"
  [ "$status" -eq 0 ] && [ ! -s "$work/err" ]
}

# The share of the window titled away-red that shows red in FILE, a picture of every output.
red_share() {  # FILE
  local rx ry rw rh
  read -r rx ry rw rh <<<"$(sway_rect away-red)"
  echo "${rw:-?}x${rh:-?}: $(convert "$1" -crop "${rw:-1}x${rh:-1}+${rx:-0}+${ry:-0}" +repage -fill white \
    -opaque red -fill black +opaque white -format '%[fx:mean]' info:)"
}
whole() { [ "${1#*: }" = 1 ]; }
pixels_same() {  # A B
  local n
  n=$(pixels_differ "$1" "$2") || return 1
  echo "  $n pixels differ"
  [ "$n" = 0 ]
}

# One row a way to run it: the driver SDL takes, sway's outputs. With two, the other window
# opens on the second, where the pointer is, and stays whole there after the return.
running=1
for row in "native 1" "x11 1" "native 2" "x11 2"; do
  read -r way outputs <<<"$row"
  name=$way
  [ "$outputs" -gt 1 ] && name="$way, $outputs outputs"
  if [ "$outputs" != "$running" ]; then
    sway_stop
    sway_start "$outputs" || { echo "FAIL: sway did not start with $outputs outputs"; failed=$((failed + 1)); break; }
    running=$outputs
    sway_shot "$work/before.png" "X11-$outputs"
  fi
  if [ "$way" = native ]; then
    "${SWAY_RUN[@]}" "$work/program/tarnavel" 2>"$work/err" &
    shell=xdg_shell
  else
    "${SWAY_RUN[@]}" SDL_VIDEODRIVER=x11 "$work/program/tarnavel" 2>"$work/err" &
    shell=xwayland
  fi
  pid=$!
  started+=("$pid")
  check "$name: a $shell window" shows "$shell"
  sleep 2
  sway_shot "$work/shot.png"
  check "$name: the frame scaled with its aspect kept, between black bars" picture_right "$work/shot.png"
  r=$(rate "$work/shot.png")
  check "$name: the rate line reads 55-65 (${r:-nothing})" test "${r:-0}" -ge 55 -a "${r:-0}" -le 65
  if [ "$outputs" -gt 1 ]; then
    sway_shot "$work/other.png" "X11-$outputs"
    check "$name: the other output as it was" pixels_same "$work/other.png" "$work/before.png"
  fi
  # Another window, all red, takes the focus, on the last output.
  DISPLAY=$SWAY_OUTER xdotool mousemove $((1280 * outputs - 640)) 360
  sway_msg focus output "X11-$outputs" >/dev/null
  "${SWAY_RUN[@]}" xterm -T away-red -bw 0 -fn fixed -bg red -fg red -cr red -e sleep 60 \
    >/dev/null 2>&1 &
  other=$!
  started+=("$other")
  for _ in $(seq 50); do sway_msg '[title="away-red"] focus' >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 1
  sway_shot "$work/away.png" ALL
  red=$(red_share "$work/away.png")
  check "$name: focus to another window: it shows whole (of its $red red)" whole "$red"
  sway_msg "[con_mark=ours] focus" >/dev/null
  sleep 1
  sway_shot "$work/back.png"
  check "$name: focused again, full screen with the frame scaled" picture_right "$work/back.png"
  if [ "$outputs" -gt 1 ]; then
    sway_shot "$work/back-all.png" ALL
    red=$(red_share "$work/back-all.png")
    check "$name: and the other window still whole on its output (of its $red red)" whole "$red"
  fi
  sway_click 640 360
  check "$name: the first click after the return ends it with 0" ended_with_zero
  kill "$other" 2>/dev/null
  wait "$other" 2>/dev/null
done
echo "sway_test: $failed failed"
[ "$failed" -eq 0 ]
