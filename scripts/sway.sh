# shellcheck shell=bash
# sway, nested in a virtual X server of our own (wlroots' X11 backend, pixman renderer), with
# Xwayland, for scripts that run the program on a wlroots desktop. Source it, then:
#   sway_start [OUTPUTS]      an Xvfb, sway on it with OUTPUTS (1) 1280x720 outputs side by
#                             side, their X windows too (wlroots opens them all at 0,0); as root
#                             sway runs as nobody, with a runtime directory of its own (0700).
#                             Sets SWAY_RUN: the command that runs a client in the session
#                             ("${SWAY_RUN[@]}" PROGRAM keeps the program's PID as $!), its
#                             DISPLAY Xwayland's and SDL_VIDEODRIVER unset
#   sway_stop                 end what sway_start started (safe to call twice)
#   sway_msg ARGS...          swaymsg in the session
#   sway_shot OUT [OUTPUT]    what sway shows (grim), on OUTPUT (X11-1) or ALL outputs, into OUT
#   sway_rect TITLE           X Y W H of the window titled TITLE
#   sway_click X Y            move the pointer in, then click at X, Y of the outputs' layout
# The Xvfb comes from xvfb.sh (a free display, or one of TARNAVEL_XVFB_DISPLAYS); wlroots picks
# Xwayland's display number itself.

. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

SWAY_PID=""
SWAY_RUNTIME=""
SWAY_RUN=()
SWAY_OUTER=""

sway_start() {
  local outputs=${1:-1} as=() tries xdisplay socket n window
  SWAY_RUNTIME=$(mktemp -d "${TMPDIR:-/tmp}/sway-XXXXXX") || return 1
  chmod 755 "$SWAY_RUNTIME"
  mkdir "$SWAY_RUNTIME/run"
  if [ "$(id -u)" -eq 0 ]; then
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chown nobody "$SWAY_RUNTIME/run"
  fi
  chmod 700 "$SWAY_RUNTIME/run"
  cat >"$SWAY_RUNTIME/config" <<'CONF'
xwayland enable
default_border none
focus_follows_mouse no
exec sh -c 'echo "$DISPLAY" >"$XDG_RUNTIME_DIR/xdisplay"'
CONF
  for ((n = 1; n <= outputs; n++)); do
    echo "output X11-$n resolution 1280x720 position $((1280 * (n - 1))),0" >>"$SWAY_RUNTIME/config"
  done
  chmod 644 "$SWAY_RUNTIME/config"
  local outer=${DISPLAY-} had=${DISPLAY+set}
  XVFB_SCREEN=$((1280 * outputs))x720x24 xvfb_start || { sway_stop; return 1; }
  SWAY_OUTER=$DISPLAY
  if [ -n "$had" ]; then export DISPLAY=$outer; else unset DISPLAY; fi
  "${as[@]}" env -i PATH=/usr/bin:/bin HOME="$SWAY_RUNTIME/run" XDG_RUNTIME_DIR="$SWAY_RUNTIME/run" \
    DISPLAY="$SWAY_OUTER" WLR_BACKENDS=x11 WLR_X11_OUTPUTS="$outputs" WLR_RENDERER=pixman \
    sway -c "$SWAY_RUNTIME/config" >"$SWAY_RUNTIME/sway.log" 2>&1 &
  SWAY_PID=$!
  for ((tries = 0; tries < 100; tries++)); do
    socket=$(find "$SWAY_RUNTIME/run" -maxdepth 1 -name 'sway-ipc.*.sock' | head -n 1)
    [ -n "$socket" ] && [ -s "$SWAY_RUNTIME/run/xdisplay" ] && break
    kill -0 "$SWAY_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$socket" ] || [ ! -s "$SWAY_RUNTIME/run/xdisplay" ]; then
    echo "sway: the compositor did not start: $(grep -v DRM "$SWAY_RUNTIME/sway.log" | tail -n 3)" >&2
    sway_stop
    return 1
  fi
  xdisplay=$(cat "$SWAY_RUNTIME/run/xdisplay")
  # No session bus: libdbus would start one for the X display, slowly.
  SWAY_RUN=("${as[@]}" env -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$SWAY_RUNTIME/run"
    WAYLAND_DISPLAY=wayland-1 SWAYSOCK="$socket" DISPLAY="$xdisplay"
    DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null)
  [ -S "$SWAY_RUNTIME/run/wayland-1" ] || { echo "sway: no wayland-1 socket" >&2; sway_stop; return 1; }
  # Clients come once the outputs are there. Their X windows, made in their order (their ids
  # rising, no names), go where sway places the outputs.
  for ((tries = 0; tries < 50; tries++)); do
    if sway_msg -t get_outputs 2>/dev/null | grep -q "\"X11-$outputs\""; then
      n=0
      for window in $(DISPLAY=$SWAY_OUTER xwininfo -root -children | awk '$1 ~ /^0x/ { printf "%d %s\n", $1, $1 }' |
        sort -n | cut -d' ' -f2); do
        DISPLAY=$SWAY_OUTER xdotool windowmove "$window" $((1280 * n)) 0 || break
        n=$((n + 1))
      done
      [ "$n" -eq "$outputs" ] && return 0
      echo "sway: $n of the $outputs outputs' X windows placed" >&2
      break
    fi
    sleep 0.1
  done
  echo "sway: no output" >&2
  sway_stop
  return 1
}

sway_stop() {
  [ -n "$SWAY_PID" ] && { kill "$SWAY_PID" 2>/dev/null; wait "$SWAY_PID" 2>/dev/null; }
  SWAY_PID=""
  xvfb_stop
  [ -n "$SWAY_RUNTIME" ] && rm -rf "$SWAY_RUNTIME"
  SWAY_RUNTIME=""
  return 0
}

sway_msg() { "${SWAY_RUN[@]}" swaymsg "$@"; }

sway_shot() {
  local on=(-o "${2:-X11-1}")
  [ "${2-}" = ALL ] && on=()
  "${SWAY_RUN[@]}" grim "${on[@]}" "$SWAY_RUNTIME/run/shot.png" && cp "$SWAY_RUNTIME/run/shot.png" "$1"
}

sway_rect() {
  sway_msg -t get_tree | awk -v title="\"$1\"," '
    /^ *"rect": \{/ { inside = 1; next }
    inside && /"x":/ { x = $2 } inside && /"y":/ { y = $2 } inside && /"width":/ { w = $2 }
    inside && /"height":/ { h = $2; inside = 0 }
    $1 == "\"name\":" && $2 == title { gsub(",", "", x); gsub(",", "", y); gsub(",", "", w)
      print x, y, w, h; exit }'
}

sway_click() {
  DISPLAY=$SWAY_OUTER xdotool mousemove "$(($1 - 20))" "$(($2 - 20))"
  sleep 0.2
  DISPLAY=$SWAY_OUTER xdotool mousemove "$1" "$2"
  sleep 0.2
  DISPLAY=$SWAY_OUTER xdotool click 1
}
