#!/usr/bin/env bash
# What the program costs as a native Wayland client: the real binary under weston nested in
# Xvfb (pixman renderer), at output scale 1 and 2. After 5 s it measures for 20 s the
# processor time of the program, of weston and of the Xvfb under it (from /proc/PID/stat),
# reads the rate line from a screenshot, then lets another client (weston-terminal) take
# the focus and measures again, away. Then weston's own GL renderer (llvmpipe): the program
# shown, and beside it in the same weston what a full-screen animating shm client
# (weston-simple-shm -f) costs it. Beside each, weston's own presentation rate over the same
# seconds: the vblanks its timeline (weston-debug) reports the output's repaints presented at.
# Prints one table; asserts nothing.
#
# Usage: bench/wayland_cpu.sh [PROGRAM] [SECONDS]   (default build/default/tarnavel, 20)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
program=$(realpath "${1:-build/default/tarnavel}")
seconds=${2:-20}
. scripts/weston.sh
work=$(mktemp -d)
. tests/script_lib.sh
program_pid=
other_pid=
cleanup() {
  [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  wait 2>/dev/null
  weston_stop
  rm -rf "$work"
}
trap cleanup EXIT

# The library's ticks, 0 for a process that has ended (measure then says so).
ticks_or_0() { ticks "$1" || echo 0; }
hz=$(getconf CLK_TCK)
# Share of one core each of PIDS used over the next $seconds s, as "P1 P2 ...".
measure() {
  local pid before=() after=() i out=""
  for pid in "$@"; do before+=("$(ticks_or_0 "$pid")"); done
  sleep "$seconds"
  for pid in "$@"; do after+=("$(ticks_or_0 "$pid")"); done
  # One that ended reads as no processor at all: no figure for it.
  for pid in "$@"; do kill -0 "$pid" 2>/dev/null || { echo "ended ended ended"; return; }; done
  for i in "${!before[@]}"; do
    out+="$(awk -v t=$((after[i] - before[i])) -v hz="$hz" -v s="$seconds" \
      'BEGIN { printf "%.1f", 100 * t / hz / s }') "
  done
  echo "$out"
}

# Records weston's timeline for the next $seconds s, in the background; presented_hz reads it.
record_timeline() {
  rm -f "$WL_RUNTIME/timeline.json"
  "${WL_ENV[@]}" timeout "$seconds" weston-debug -o "$WL_RUNTIME/timeline.json" timeline 2>/dev/null &
  timeline_pid=$!
}
# Presentations a second in what record_timeline recorded, "-" with fewer than two.
presented_hz() {
  wait "$timeline_pid"
  awk '/"N":"core_repaint_finished"/ && match($0, /"vblank_monotonic":\[[0-9]+, [0-9]+\]/) {
      v = substr($0, RSTART + 20, RLENGTH - 21); split(v, t, ", "); at = t[1] + t[2] / 1e9
      if (!n++) first = at; last = at }
    END { if (n > 1 && last > first) printf "%.1f", (n - 1) / (last - first); else print "-" }' \
    "$WL_RUNTIME/timeline.json" 2>/dev/null || echo -
}
# The program's and the compositor's shares added, "-" where either was not measured.
sum() { awk -v a="$1" -v b="$2" 'BEGIN { if (a b ~ /^[0-9.]+$/) print a + b; else print "-" }'; }
# A row for the program shown (LABEL): the shares and the rate line it shows.
shown_row() {
  record_timeline
  read -r prog comp xs < <(measure "$program_pid" "$WESTON_PID" "$XVFB_PID")
  weston_shot "$WL_RUNTIME/shot.png"
  rate=$(weston_rate "$WL_RUNTIME/shot.png")
  rows+=("$(printf '| %s | %s | %s | %s | %s | %s | %s |' "$1" "${rate:-?}" "$(presented_hz)" "$prog" \
    "$comp" "$xs" "$(sum "$prog" "$comp")")")
}

# weston's debug protocol, for its timeline.
export WESTON_ARGS=--debug
rows=()
timeline_pid=
for scale in 1 2; do
  weston_start "$scale" || exit 1
  weston_env "$WL_SOCKET"
  "${WL_ENV[@]}" "$program" 2>/dev/null &
  program_pid=$!
  sleep 5
  shown_row "weston x$scale, shown"
  "${WL_ENV[@]}" weston-terminal --shell=/bin/cat >/dev/null 2>&1 &
  other_pid=$!
  sleep 3
  record_timeline
  read -r prog comp xs < <(measure "$program_pid" "$WESTON_PID" "$XVFB_PID")
  rows+=("$(printf '| weston x%d, away | - | %s | %s | %s | %s | %s |' "$scale" "$(presented_hz)" "$prog" \
    "$comp" "$xs" "$(sum "$prog" "$comp")")")
  kill "$other_pid" "$program_pid" 2>/dev/null
  wait "$other_pid" "$program_pid" 2>/dev/null
  other_pid=
  program_pid=
  weston_stop
done

# weston's GL renderer: the program, then the reference client in the same compositor.
weston_start 1 gl || exit 1
weston_env "$WL_SOCKET"
"${WL_ENV[@]}" "$program" 2>/dev/null &
program_pid=$!
sleep 5
shown_row "weston GL x1, shown"
kill "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null
program_pid=
"${WL_ENV[@]}" weston-simple-shm -f >/dev/null 2>&1 &
other_pid=$!
sleep 5
record_timeline
read -r prog comp xs < <(measure "$other_pid" "$WESTON_PID" "$XVFB_PID")
rows+=("$(printf '| weston GL x1, weston-simple-shm -f instead | - | %s | (%s) | %s | %s | - |' "$(presented_hz)" \
  "$prog" "$comp" "$xs")")
kill "$other_pid" 2>/dev/null
wait "$other_pid" 2>/dev/null
other_pid=
weston_stop

echo "| display | rate line (fps) | weston presents (Hz) | program % | weston % | Xvfb % | program + weston % |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
