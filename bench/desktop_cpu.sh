#!/usr/bin/env bash
# The built program as a person leaves it running, on each kind of desktop: it gets SETTLE
# seconds (5) to start, then the processor time of the program and of the display server
# over MEASURE seconds (20) is read from /proc/PID/stat, and the rate line the program shows
# is read off a screenshot with tesseract (its corner of the picture, scaled up 4x). "Away"
# rows have another X client (xterm) holding the focus. One table; figures, no verdicts.
# Installs what it needs (scripts/deps.sh, with its bench packages). Not run by CI (about
# four minutes).
#
# Usage: bench/desktop_cpu.sh [PROGRAM]   (default build/default/tarnavel)
#        ROWS="640x480x16 weston" bench/desktop_cpu.sh ...   only those rows (a screen
#        size runs with and without the focus; hack-1920x1080x24 runs the program as an
#        XScreenSaver hack on that screen's root window)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/default/tarnavel}")
[ -x "$program" ] || { echo "desktop_cpu.sh: $program is not a program" >&2; exit 1; }
settle=${SETTLE:-5}
measure=${MEASURE:-20}
rows=${ROWS:-640x480x16 1920x1080x24 hack-1920x1080x24 3840x2160x24 weston}
. scripts/deps.sh
tarnavel_install_deps "${TARNAVEL_PACKAGES[@]}" "${TARNAVEL_BENCH_PACKAGES[@]}"
. scripts/xvfb.sh

work=$(mktemp -d)
. tests/script_lib.sh
require_tools --fail Xvfb xdotool xwd convert tesseract xterm
started=()
cleanup() {
  local p
  for p in "${started[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${started[@]}"; do wait "$p" 2>/dev/null || true; done
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
hz=$(getconf CLK_TCK)

# The library's ticks, 0 for a process that has ended (measure_cpu then says so).
ticks_or_0() { ticks "$1" || echo 0; }
percent() { awk -v t="$1" -v hz="$hz" -v s="$measure" 'BEGIN { printf "%.1f", 100 * t / hz / s }'; }

# The rate line off the screen: the frame's top-left 320 x 64, wherever the scaled picture
# lands on a W x H screen, made 4x the frame's size, dark text on white for tesseract.
rate_line() {  # W H
  local w=$1 h=$2 geometry
  geometry=$(awk -v w="$w" -v h="$h" -v fw="$frame_width" -v fh="$frame_height" \
    -v lw="$lines_width" -v lh="$lines_height" 'BEGIN {
    s = w / fw < h / fh ? w / fw : h / fh
    printf "%dx%d+%d+%d", lw * s, lh * s, (w - fw * s) / 2, (h - fh * s) / 2 }')
  xwd -root -silent | convert xwd:- "$work/rate.png"
  rate_of "$work/rate.png" 3 -crop "$geometry" +repage -resize "$((4 * lines_width))x$((4 * lines_height))!"
}

# Measures the program's process and the servers' for MEASURE seconds; prints
# "PROGRAM% SERVERS%".
measure_cpu() {  # PROGRAM_PID SERVER_PID...: "ended ended" when the program did not last
  local pid=$1 p a b=0 a2 b2=0
  shift
  a=$(ticks_or_0 "$pid")
  for p in "$@"; do b=$((b + $(ticks_or_0 "$p"))); done
  sleep "$measure"
  a2=$(ticks_or_0 "$pid")
  for p in "$@"; do b2=$((b2 + $(ticks_or_0 "$p"))); done
  # A program that ended reads as no processor at all: no figure for it.
  kill -0 "$pid" 2>/dev/null || { echo "ended ended"; return; }
  echo "$(percent $((a2 - a))) $(percent $((b2 - b)))"
}

row() {  # LABEL RATE PROGRAM% SERVER%
  printf "%-36s %6s %10s %10s %10s\n" "$1" "$2" "$3" "$4" \
    "$(awk -v a="$3" -v b="$4" 'BEGIN { if (a b ~ /^[0-9.]+$/) printf "%.1f", a + b; else print "-" }')"
}

printf "%s\n%-36s %6s %10s %10s %10s\n" "$program: ${settle} s to settle, then ${measure} s" \
  display "rate" "program %" "server %" "sum %"

xvfb_row() {  # SCREEN AWAY
  local screen=$1 away=$2 w h pid other=""
  w=${screen%%x*}
  h=${screen#*x}
  h=${h%%x*}
  XVFB_SCREEN=$screen xvfb_start
  "$program" 2>>"$work/program.err" &
  pid=$!
  started+=("$pid")
  find_window 20 --onlyvisible --pid "$pid" >/dev/null
  if [ "$away" = yes ]; then
    xterm -geometry 60x10+20+20 2>/dev/null &
    other=$!
    started+=("$other")
    local id
    id=$(find_window 20 --onlyvisible --pid "$other")
    xdotool windowfocus --sync "$id" windowraise "$id" 2>/dev/null || true
  fi
  sleep "$settle"
  local cpu server rate="-"
  read -r cpu server < <(measure_cpu "$pid" "$XVFB_PID")
  [ "$away" = yes ] || rate=$(rate_line "$w" "$h")
  local label="Xvfb $screen"
  [ "$away" = no ] || label+=", away"
  row "$label" "${rate:-?}" "$cpu" "$server"
  kill "$pid" ${other:+"$other"} 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -z "$other" ] || wait "$other" 2>/dev/null || true
  xvfb_stop
}

# As an XScreenSaver hack on the root window (what the daemon's window is to it), no daemon.
hack_row() {  # SCREEN
  local screen=$1 w h pid cpu server
  w=${screen%%x*}
  h=${screen#*x}
  h=${h%%x*}
  XVFB_SCREEN=$screen xvfb_start
  "$program" --root 2>>"$work/program.err" &
  pid=$!
  started+=("$pid")
  sleep "$settle"
  read -r cpu server < <(measure_cpu "$pid" "$XVFB_PID")
  row "Xvfb $screen, hack (--root)" "$(rate_line "$w" "$h")" "$cpu" "$server"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  xvfb_stop
}

for screen in $rows; do
  [ "$screen" != weston ] || continue
  if [[ $screen == hack-* ]]; then
    hack_row "${screen#hack-}"
    continue
  fi
  xvfb_row "$screen" no
  xvfb_row "$screen" yes
done

# weston's pixman renderer in a window of an Xvfb, the program on its Wayland socket.
if [[ " $rows " == *" weston "* ]]; then
  XVFB_SCREEN=1024x768x24 xvfb_start
  runtime=$work/xdg
  mkdir -m 700 "$runtime"
  XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --use-pixman --socket=tarnavel-bench \
    --width=1024 --height=768 --idle-time=0 >"$work/weston.log" 2>&1 &
  weston_pid=$!
  started+=("$weston_pid")
  for _ in $(seq 100); do [ -S "$runtime/tarnavel-bench" ] && break; sleep 0.1; done
  XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=tarnavel-bench SDL_VIDEODRIVER=wayland \
    "$program" 2>>"$work/program.err" &
  pid=$!
  started+=("$pid")
  sleep "$settle"
  if kill -0 "$pid" 2>/dev/null; then
    read -r cpu server < <(measure_cpu "$pid" "$weston_pid" "$XVFB_PID")
    row "weston (pixman) in Xvfb, Wayland" "$(rate_line 1024 768)" "$cpu" "$server"
  else
    row "weston (pixman) in Xvfb, Wayland" "ended" 0 0
  fi
  # The program first: with the compositor gone under it, it would report a lost display.
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill "$weston_pid" 2>/dev/null || true
  wait "$weston_pid" 2>/dev/null || true
  xvfb_stop
fi
if [ -s "$work/program.err" ]; then
  echo "the program said:"
  sort -u "$work/program.err"
fi
