#!/usr/bin/env bash
# The built program on the desktops people run, under Xvfb: openbox on a 1920x1080 screen
# with a 640x480 mode added (so a real mode switch happens), openbox told not to focus new
# windows, and a bare server that goes away under the program. Every way of ending, over and
# over: status 0, nothing on stderr, the desktop's mode back; SIGKILL and SIGSEGV too (the
# mode back all the same). Bounded in time throughout. RUNS sets the rounds per way (20).
# Exit 77 (skipped) when the tools are missing.
set -u
program=${1:?usage: desktop_test.sh PATH-TO-TARNAVEL}
runs=${RUNS:-20}
texture=$(dirname "$program")/texture.bmp
. "$(dirname "$0")/../scripts/xvfb.sh"

work=$(mktemp -d)
chmod 755 "$work"
. "$(dirname "$0")/script_lib.sh"
trap 'end_started; xvfb_stop; wait 2>/dev/null; rm -rf "$work"' EXIT
require_tools Xvfb openbox xdotool wmctrl xrandr xwd convert xterm

dir=$work/program
mkdir -p "$dir"
cp "$program" "$dir/tarnavel"
cp "$texture" "$dir/texture.bmp"

# Starts the program; sets pid and window (empty if none showed within 20 s).
start() {
  "$dir/tarnavel" 2>"$work/err" &
  pid=$!
  started+=("$pid")
  window=$(find_window 20 --onlyvisible --pid "$pid")
}
# Ends the running program one way.
end_by() {
  case $1 in
    click) xdotool mousemove 320 240 click 1 ;;
    wmclose) wmctrl -i -c "$window" ;;
    SIG*) kill -s "${1#SIG}" "$pid" ;;
  esac
}

declare -A table
# Every way of ending, RUNS rounds each, then SIGKILL and SIGSEGV, on the desktop running now.
ends_on() {  # DESKTOP ROUNDS WAY...
  local where=$1 runs=$2 how round bad said statuses sig
  shift 2
  for how in "$@"; do
    bad=0 statuses="" said=""
    for ((round = 1; round <= runs; round++)); do
      start
      if [ -z "$window" ] || ! mode_becomes 640x480; then
        bad=$((bad + 1)); said+="round $round: no window or no mode switch; "
        kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; mode_becomes "$desktop"
        continue
      fi
      sleep 0.2
      end_by "$how"
      wait_end
      statuses+="$status "
      if [ "$status" -ne 0 ] || [ -s "$work/err" ] || ! mode_becomes "$desktop"; then
        bad=$((bad + 1)); said+="round $round: status $status, mode $(current_mode), stderr: $(head -c 300 "$work/err"); "
      fi
    done
    table[$where, $how]="$(tr ' ' '\n' <<<"$statuses" | grep -v '^$' | sort | uniq -c | awk '{printf "%s x status %s ", $1, $2}')clean (0, no stderr, mode back) in $((runs - bad)) of $runs"
    check "$where, $how: $runs ends with status 0, empty stderr, mode back ($said)" test "$bad" -eq 0
  done
  for sig in KILL SEGV; do
    start
    mode_becomes 640x480
    check "$where, SIG$sig: the mode was switched" test "$(current_mode)" = 640x480
    kill -s "$sig" "$pid"
    wait "$pid" 2>/dev/null
    status=$?
    check "$where, SIG$sig: killed (status $status), the desktop's mode comes back" mode_becomes "$desktop"
    table[$where, SIG$sig]="status $status, mode back: $(current_mode)"
  done
}

# ---- bare Xvfb, 1920x1080 with a 640x480 mode ---------------------------------------------
XVFB_SCREEN=1920x1080x16
xvfb_start || exit 1
add_mode
# The window manager's race is what needs the many rounds; here a few do.
ends_on bare $(((runs + 3) / 4)) click SIGINT SIGTERM SIGHUP
xvfb_stop

# ---- openbox, 1920x1080 with a 640x480 mode ----------------------------------------------
xvfb_start || exit 1
openbox >/dev/null 2>&1 &
started+=("$!")
for _ in $(seq 50); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
# Added only once openbox is connected, as a desktop would have it.
add_mode
check "openbox runs and the desktop is 1920x1080 (got $desktop)" test "$desktop" = 1920x1080
ends_on openbox "$runs" click wmclose SIGINT SIGTERM SIGHUP
# A start that fails after the mode switch (the strip cannot be read): one line, the mode back.
mv "$dir/texture.bmp" "$dir/texture.away"
timeout 20 "$dir/tarnavel" 2>"$work/err"
status=$?
mv "$dir/texture.away" "$dir/texture.bmp"
check "openbox, failed start: status 1 (got $status), one line ($(head -c 200 "$work/err"))" \
  test "$status" -eq 1 -a "$(wc -l <"$work/err")" -eq 1
check "openbox, failed start: the mode back" mode_becomes "$desktop"
table[openbox, failed start]="status $status, stderr: $(head -c 200 "$work/err")"

# Focus lost to another client and won back; the other comes once the program has the mode,
# or the program, still starting, takes the focus from it.
start
check "focus to xterm: shown at 640x480 first" mode_becomes 640x480
xterm -geometry 20x4+1500+900 -e sleep 60 >/dev/null 2>&1 &
other=$!
started+=("$other")
find_window 10 --onlyvisible --class xterm >/dev/null
# Away, the window steps aside (the mode back, iconified); then nothing of it moves.
mode_becomes "$desktop"
check "focus to xterm: the desktop has its mode back while away" test "$(current_mode)" = "$desktop"
sleep 0.5
waits() { kill -0 "$pid" 2>/dev/null && holds_still; }
check "focus to xterm: the program waits" waits
wmctrl -i -a "$window"
check "wmctrl -a: the mode again" mode_becomes 640x480
check "wmctrl -a: it animates again" animates
# A strip spoilt while away: the screen keeps the last frame on return.
wmctrl -i -a "$(xdotool search --onlyvisible --class xterm | head -n 1)"
mode_becomes "$desktop"
sleep 0.3
head -c 100 "$texture" >"$dir/texture.bmp"
wmctrl -i -a "$window"
mode_becomes 640x480
sleep 0.5
lit=$(xwd -root -silent | convert xwd:- -crop 640x480+0+0 +repage -fill white +opaque black -format '%[fx:mean]' info:)
check "strip spoilt while away: the last frame shows on return (lit fraction $lit)" \
  above "$lit" 0.005
cp "$texture" "$dir/texture.bmp"
end_by click
wait_end
check "and a click still ends it (status $status)" test "$status" -eq 0
kill "$other" 2>/dev/null; wait "$other" 2>/dev/null

# Two copies: the older waits without using the processor, and takes over once the newer ends.
start; older=$pid older_window=$window
start
check "two copies: the newer animates" animates
used=$(before=$(ticks "$older") && sleep 2 && after=$(ticks "$older") && echo $((after - before)))
check "two copies: the older uses no processor while away (${used:-it ended}: ticks in 2 s)" \
  test "${used:-21}" -le 20
# The newer started while the older held 640x480, which its SDL takes for the desktop's mode:
# away, the guardian's note of the real one is what comes back.
xterm -T two-copies-away -geometry 20x4+1500+900 -e sleep 30 >/dev/null 2>&1 &
started+=("$!")
away=$(find_window 10 --onlyvisible --name '^two-copies-away$')
wmctrl -i -a "$away"
check "two copies: the newer away, the desktop's mode is back" mode_becomes "$desktop"
wmctrl -i -a "$window"
check "two copies: the newer back, 640x480 again" mode_becomes 640x480
end_by click
wait_end
check "two copies: the newer ends with 0 (status $status)" test "$status" -eq 0
pid=$older window=$older_window
wmctrl -i -a "$window"
check "two copies: the older restores the mode" mode_becomes 640x480
check "two copies: and animates" animates
end_by SIGTERM
wait_end
check "two copies: the older ends with 0 (status $status)" test "$status" -eq 0
check "two copies: the desktop's mode back at the end" mode_becomes "$desktop"
# The newer ends last: it started while the older held the mode, so what its SDL took for the
# desktop's was 640x480; by its own end and by its guardian the real desktop's comes back.
for how in click SIGKILL; do
  start; older=$pid
  mode_becomes 640x480
  start
  sleep 1
  check "newer ends last by $how: it holds the mode (got $(current_mode))" \
    test "$(current_mode)" = 640x480
  newer=$pid pid=$older
  end_by SIGTERM
  wait_end
  pid=$newer
  end_by "$how"
  wait_end
  mode_becomes "$desktop"
  check "newer ends last by $how: the desktop's mode back (got $(current_mode))" \
    test "$(current_mode)" = "$desktop"
done
xvfb_stop

# ---- openbox that does not focus new windows ---------------------------------------------
XVFB_SCREEN=640x480x16
xvfb_start || exit 1
sed 's|<focusNew>yes</focusNew>|<focusNew>no</focusNew>|' /etc/xdg/openbox/rc.xml >"$work/rc.xml"
openbox --config-file "$work/rc.xml" >/dev/null 2>&1 &
started+=("$!")
for _ in $(seq 50); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
start
sleep 0.5
active=$(xdotool getactivewindow 2>/dev/null)
check "focus withheld from new windows: the program's window is active ($active, ours $window)" \
  test "$active" = "$window"
check "focus withheld from new windows: the program still animates" animates
end_by click
wait_end
check "focus withheld: a click ends it (status $status)" test "$status" -eq 0
xvfb_stop

# ---- a display server that goes away --------------------------------------------------------
xvfb_start || exit 1
start
sleep 0.3
xvfb_stop  # the display server goes away under the program
wait_end
check "display lost: status 1 (got $status)" test "$status" -eq 1
check "display lost: one line ($(head -c 300 "$work/err"))" \
  test "$(cat "$work/err")" = "Tarnavel: error: the display connection was lost"

table[bare, display lost]="status $status, stderr: $(head -c 200 "$work/err")"
echo "how each desktop ended the program:"
for key in "${!table[@]}"; do echo "  $key: ${table[$key]}"; done | sort
echo "desktop_test: $failed failed"
[ "$failed" -eq 0 ]
