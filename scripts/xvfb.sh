# shellcheck shell=bash
# A virtual X server of our own for scripts that run the program without a display, and
# pictures of its screen. Source it, then:
#   xvfb_start                       start Xvfb (XVFB_SCREEN, default 640x480x16; more
#                                    arguments in XVFB_ARGS), or the server XVFB_SERVER
#                                    names with its arguments in its place (Xorg -config
#                                    FILE, say), on a free display (one of
#                                    TARNAVEL_XVFB_DISPLAYS, say 61-69, when set); exports
#                                    DISPLAY
#   xvfb_stop                        end it (safe to call twice, or when none was started)
#   xvfb_wait_window NAME SECS [PID] wait until a window titled NAME is visible; gives up
#                                    early if process PID ends
#   xvfb_screenshot OUT              write the screen to OUT (PNG, GIF, ... by its suffix)
#   xvfb_capture DIR COUNT MS        take COUNT screens about MS milliseconds apart into DIR
#   xvfb_click_to_end PID [SECS]     click mid-screen, wait up to SECS (10) for process PID
#                                    (a child of this shell) to end; returns its exit status,
#                                    124 when it had to be killed, non-zero when it had
#                                    already ended

XVFB_SCREEN=${XVFB_SCREEN:-640x480x16}
# The scripts read the program's failures on its standard error, where it would also show
# them in a message box no one is there to close.
export TARNAVEL_NO_MESSAGE_BOX=1
XVFB_PID=""

xvfb_start() {
  local range=${TARNAVEL_XVFB_DISPLAYS-} n
  if [ -z "$range" ]; then
    _xvfb_start_on ""
    return
  fi
  for ((n = ${range%-*}; n <= ${range#*-}; n++)); do
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    # A number taken meanwhile makes the server end at once; try the next.
    _xvfb_start_on ":$n" 2>/dev/null && return 0
  done
  echo "xvfb: no free display in $range" >&2
  return 1
}

_xvfb_start_on() {
  # -displayfd: the server names its display once it takes connections (picking a free one
  # itself when given none), so servers started side by side never race for a number.
  local fifo number server=(Xvfb -screen 0 "$XVFB_SCREEN")
  [ -n "${XVFB_SERVER-}" ] && read -r -a server <<<"$XVFB_SERVER"
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # shellcheck disable=SC2086
  "${server[@]}" $1 -displayfd 3 -nolisten tcp -noreset ${XVFB_ARGS-} 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  if ! read -r -t 20 number <"$fifo"; then
    rm -f "$fifo"
    xvfb_stop
    echo "xvfb: ${server[0]} did not start" >&2
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=":$number"
}

xvfb_stop() {
  [ -n "$XVFB_PID" ] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=""
}

xvfb_wait_window() {
  local name=$1 secs=$2 pid=${3:-} tries
  for ((tries = 0; tries < secs * 10; tries++)); do
    if xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1; then return 0; fi
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  return 1
}

xvfb_screenshot() {
  xwd -root -silent | convert xwd:- "$1"
}

xvfb_capture() {
  local dir=$1 count=$2 ms=$3 i
  mkdir -p "$dir"
  for ((i = 0; i < count; i++)); do
    xwd -root -silent -out "$(printf '%s/frame%02d.xwd' "$dir" "$i")"
    sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
  done
}

xvfb_click_to_end() {
  local pid=$1 secs=${2:-10} tries status=0
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" || status=$?
    echo "xvfb: process $pid ended before the click, with status $status" >&2
    return $((status == 0 ? 1 : status))
  fi
  xdotool mousemove 320 240 click 1
  for ((tries = 0; tries < secs * 10; tries++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "xvfb: process $pid did not end within $secs s of the click" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 124
  fi
  wait "$pid" || status=$?
  return "$status"
}
