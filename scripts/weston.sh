# shellcheck shell=bash
# WL_ENV and the other WL_ variables are set for the sourcing script.
# shellcheck disable=SC2034
# A Wayland compositor of our own (weston, pixman renderer) nested in a virtual X server, for
# scripts that run the program on Wayland. Source it, then:
#   weston_start [SCALE [RENDERER [OUTPUTS]]]  Xvfb, then weston on it with OUTPUTS (1)
#                             640x480 outputs at SCALE (1) side by side, their X windows too,
#                             drawn by RENDERER: pixman (the default) or gl (weston's own
#                             default, llvmpipe here); sets WL_RUNTIME, WL_SOCKET, WL_XDISPLAY,
#                             WL_OUTPUTS, WESTON_PID, XVFB_PID; more of weston's arguments in
#                             WESTON_ARGS
#   weston_start_seatless     a second weston, headless: no input devices, so no seat
#   weston_stop               end what weston_start* started (safe to call twice)
#   weston_env [SOCKET]       sets WL_ENV to the env command that runs a program as a client of
#                             it (or of SOCKET): DISPLAY unset, SDL on Wayland; run
#                             "${WL_ENV[@]}" PROGRAM, which keeps the program's PID as $!
#   weston_shot OUT [N]       output N (1) as weston shows it (device pixels) into OUT
#   weston_click              move the pointer onto the output's centre, then click
#   weston_park_pointer [N]   move the pointer (weston draws it) to output N's (1) top: on the
#                             first its top-left corner, on another its panel's empty middle,
#                             the sprite wholly on that output and off the launcher (whose
#                             tooltip would show)
#   weston_rate FILE          the number the rate line shows in screenshot FILE (rate_of, from
#                             tests/script_lib.sh)
# The Xvfb comes from xvfb.sh (a free display, or one of TARNAVEL_XVFB_DISPLAYS). Temporary
# directories go under TMPDIR.

. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

WL_RUNTIME=""
WL_SOCKET=""
WL_XDISPLAY=""
WL_SCALE=1
WL_OUTPUTS=1
WESTON_PID=""
WESTON_SEATLESS_PID=""

weston_start() {
  WL_SCALE=${1:-1}
  WL_OUTPUTS=${3:-1}
  local renderer=(--use-pixman)
  [ "${2:-pixman}" = gl ] && renderer=()
  WL_RUNTIME=$(mktemp -d "${TMPDIR:-/tmp}/wl-XXXXXX") || return 1
  chmod 700 "$WL_RUNTIME"
  WL_SOCKET="tarnavel-wl-$$-$WL_SCALE"
  local outer=${DISPLAY-} had=${DISPLAY+set}
  XVFB_SCREEN=$((1600 * WL_OUTPUTS))x1200x24 xvfb_start || {
    weston_stop
    return 1
  }
  WL_XDISPLAY=$DISPLAY
  if [ -n "$had" ]; then export DISPLAY=$outer; else unset DISPLAY; fi
  # shellcheck disable=SC2086 # WESTON_ARGS, word by word
  DISPLAY=$WL_XDISPLAY XDG_RUNTIME_DIR=$WL_RUNTIME weston --backend=x11-backend.so "${renderer[@]}" \
    --socket="$WL_SOCKET" --width=640 --height=480 --scale="$WL_SCALE" --output-count="$WL_OUTPUTS" --idle-time=0 \
    ${WESTON_ARGS-} >"$WL_RUNTIME/weston.log" 2>&1 &
  WESTON_PID=$!
  local tries
  for ((tries = 0; tries < 200; tries++)); do
    if [ -S "$WL_RUNTIME/$WL_SOCKET" ] && _weston_outputs_up; then
      weston_park_pointer 1
      return 0
    fi
    kill -0 "$WESTON_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "weston: the compositor did not start: $(tail -n 3 "$WL_RUNTIME/weston.log")" >&2
  weston_stop
  return 1
}

# Up once its shell has drawn every output's panel, which is no longer black. weston opens every
# output's X window at 0,0: each is moved to where weston places its output.
_weston_outputs_up() {
  local n window shot=$WL_RUNTIME/outputs.png
  for ((n = 2; n <= WL_OUTPUTS; n++)); do
    window=$(DISPLAY=$WL_XDISPLAY xwininfo -root -children 2>/dev/null |
      awk -v name="\"Weston Compositor - screen$((n - 1))\":" 'index($0, name) { print $1; exit }')
    [ -n "$window" ] && DISPLAY=$WL_XDISPLAY xdotool windowmove "$window" $((640 * WL_SCALE * (n - 1))) 0 ||
      return 1
  done
  DISPLAY=$WL_XDISPLAY xwd -root -silent 2>/dev/null | convert xwd:- "$shot" 2>/dev/null || return 1
  for ((n = 1; n <= WL_OUTPUTS; n++)); do
    [ "$(convert "$shot" -crop "16x16+$((640 * WL_SCALE * (n - 1)))+0" -format '%[fx:round(255*maxima)]' info: \
      2>/dev/null)" -gt 0 ] 2>/dev/null || return 1
  done
}

weston_start_seatless() {
  XDG_RUNTIME_DIR=$WL_RUNTIME weston --backend=headless-backend.so --socket="$WL_SOCKET-seatless" \
    >"$WL_RUNTIME/weston-seatless.log" 2>&1 &
  WESTON_SEATLESS_PID=$!
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    [ -S "$WL_RUNTIME/$WL_SOCKET-seatless" ] && return 0
    sleep 0.1
  done
  echo "weston: the headless compositor did not start" >&2
  return 1
}

weston_stop() {
  local pid
  for pid in "$WESTON_SEATLESS_PID" "$WESTON_PID" "$XVFB_PID"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  WESTON_SEATLESS_PID=""
  WESTON_PID=""
  XVFB_PID=""
  [ -n "$WL_RUNTIME" ] && rm -rf "$WL_RUNTIME"
  WL_RUNTIME=""
  return 0
}

weston_env() {
  WL_ENV=(env -u DISPLAY XDG_RUNTIME_DIR="$WL_RUNTIME" WAYLAND_DISPLAY="${1:-$WL_SOCKET}"
    SDL_VIDEODRIVER=wayland)
}

weston_shot() {
  DISPLAY=$WL_XDISPLAY xwd -root -silent |
    convert xwd:- -crop "$((640 * WL_SCALE))x$((480 * WL_SCALE))+$((640 * WL_SCALE * (${2:-1} - 1)))+0" +repage "$1"
}

weston_rate() {
  # Read best white on black turned over, four times the size.
  rate_of "$1" 7 -crop "$((200 * WL_SCALE))x$((20 * WL_SCALE))+0+$((6 * WL_SCALE))" +repage \
    -scale "$((400 / WL_SCALE))%"
}

weston_park_pointer() {
  local x=1
  [ "${1:-1}" -gt 1 ] && x=$((640 * WL_SCALE * ($1 - 1) + 250 * WL_SCALE))
  DISPLAY=$WL_XDISPLAY xdotool mousemove "$x" 1
}

weston_click() {
  local x=$((320 * WL_SCALE)) y=$((240 * WL_SCALE))
  # weston hands the click to the surface the pointer has entered, so move first.
  DISPLAY=$WL_XDISPLAY xdotool mousemove $((x - 20)) $((y - 20))
  sleep 0.2
  DISPLAY=$WL_XDISPLAY xdotool mousemove "$x" "$y"
  sleep 0.2
  DISPLAY=$WL_XDISPLAY xdotool click 1
}
