#!/usr/bin/env bash
# The built program where the environment goes wrong, under Xvfb: a 30-bit screen, also as
# the XScreenSaver hack (and at 16, 24 and 8 bits); its mode
# guardian (kills of its whole process group, also on few descriptors or with a driver list; a
# stopped guardian; a burst of SIGTERM; the desktop's mode changed while away); start-up
# failures that must be one line (too few descriptors or stack, no process for the guardian, a
# wrong authorisation, the server lost early; no RandR runs cleanly); no session bus, standard
# descriptors closed, a FIFO as its strip (at start and at a return), a strip that fails to load
# at a return, a driver that shows nothing and a folder whose name holds a newline and an
# escape. Each part takes a few seconds. Exit 77 (skipped) when the X tools are missing.
set -u
program=${1:?usage: hostile_environment_test.sh PATH-TO-TARNAVEL}
texture=$(dirname "$program")/texture.bmp
. "$(dirname "$0")/../scripts/xvfb.sh"
# Descriptors this script was started with (a test runner's) are not the program's: its
# fewest are counted from the standard three.
for fd in {3..19}; do eval "exec $fd>&-"; done

work=$(mktemp -d)
chmod 755 "$work"
. "$(dirname "$0")/script_lib.sh"
# Marks the environment of everything the program starts, so its helpers can be told from
# anyone else's.
export TARNAVEL_TEST_MARK=$work
ours() {  # NAME: the PIDs of processes called NAME started from this test's programs
  local p
  for p in $(pgrep -x "$1"); do
    { tr "\0" "\n" <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "TARNAVEL_TEST_MARK=$work" && echo "$p"
  done
}
trap 'end_started; for p in $(ours dbus-daemon) $(ours dbus-launch); do kill "$p"; done; xvfb_stop; wait 2>/dev/null; rm -rf "$work"' EXIT
require_tools Xvfb xdotool xmessage xrandr xwd convert
skipped=false  # a case left out makes the test a skip, not a pass

# Nanoseconds of processor time the process has had; fails once it has ended.
cpu_ns() { cut -d' ' -f1 "/proc/$1/schedstat" 2>/dev/null | grep .; }

# Clicks mid-screen and expects the program to end with status 0 within 2 s.
click_ends() {  # WHAT
  local begin took
  begin=$(date +%s%N)
  xvfb_click_to_end "$pid" 2
  status=$?
  took=$((($(date +%s%N) - begin) / 1000000))
  check "$1: a click ends it with 0 (got $status, in $took ms)" test "$status" -eq 0
}

# Another window takes the focus, the strip is replaced by what MAKE_STRIP makes, and the
# program gets the focus back: it reloads the strip at its return.
return_with_strip() {  # DIR MAKE_STRIP
  xmessage -geometry 60x30+570+440 focus >/dev/null 2>&1 &
  local other=$! other_id
  started+=("$other")
  other_id=$(find_window 20 --onlyvisible --class xmessage)
  xdotool windowfocus --sync "$other_id"
  sleep 0.3
  rm -f "$1/texture.bmp"
  $2 "$1/texture.bmp"
  kill "$other"
  xdotool windowfocus --sync "$window"
  sleep 0.5
}

# White text in the corner, coloured strip in the banner, black around it: a 640x480 screen.
frame_right() {  # WHAT FILE
  local white banner black
  white=$(convert "$2" -crop 200x45+5+5 -fill black +opaque white -fill white -opaque white -format '%[fx:round(mean*w*h)]' info:)
  banner=$(convert "$2" -crop "$banner_geometry" -threshold 10% -format '%[fx:round(mean*w*h)]' info:)
  black=$(convert "$2" -crop 100x100+500+350 -format '%[fx:round(maxima*255)]' info:)
  check "$1: the text is white (${white:-no} pure white pixels)" test "${white:-0}" -gt 300
  check "$1: the banner shows the strip (${banner:-no} lit pixels)" test "${banner:-0}" -gt 1500
  check "$1: the rest is black (brightest ${black:-unknown})" test "${black:-1}" -eq 0
}

# ---- a 30-bit screen ---------------------------------------------------------------------
XVFB_SCREEN=640x480x30 xvfb_start || exit 1
dir=$(make_dir deep)
start_program "$dir"
check "30-bit: a window appeared" test -n "$window"
no_gl() { grep -q libGL "/proc/$pid/maps"; [ $? -eq 1 ]; }  # 2: no maps, the program ended
check "30-bit: no OpenGL library is loaded" no_gl
echo "30-bit: resident $(awk '/VmRSS/ { print $2, $3 }' "/proc/$pid/status")"
xvfb_screenshot "$work/deep.png"
frame_right "30-bit" "$work/deep.png"
click_ends "30-bit"
xvfb_stop

# ---- the hack on every depth -----------------------------------------------------------------
# As XScreenSaver runs it, on the root window: drawn at 16, 24 and 30 bits; refused at 8.
for depth in 8 16 24 30; do
  XVFB_SCREEN=640x480x$depth xvfb_start || exit 1
  dir=$(make_dir "hack-$depth")
  "$dir/tarnavel" -root 2>"$dir/err" &
  pid=$!
  started+=("$pid")
  if [ "$depth" -eq 8 ]; then
    wait_end
    check "hack at 8 bits: exits 1 (got $status)" test "$status" -eq 1
    check "hack at 8 bits: one line, naming the depth ($(head -c 200 "$dir/err"))" \
      eval "test \"\$(wc -l <'$dir/err')\" -eq 1 && grep -q 'depth of 8' '$dir/err'"
  else
    for i in $(seq 50); do
      xvfb_screenshot "$work/hack.png"
      [ "$(convert "$work/hack.png" -crop "$banner_geometry" -threshold 10% -format '%[fx:round(mean*w*h)]' info:)" -gt 1500 ] && break
      sleep 0.1
    done
    frame_right "hack at $depth bits" "$work/hack.png"
    kill -TERM "$pid"
    wait_end
    check "hack at $depth bits: SIGTERM ends it with 0 (got $status), nothing on stderr ($(head -c 200 "$dir/err"))" \
      test "$status" -eq 0 -a ! -s "$dir/err"
  fi
  xvfb_stop
done

# ---- the mode guardian: kills, a stopped guardian, a burst of SIGTERM, a mode changed away ----
# A 1024x768 screen with real 640x480 and 800x600 modes: the program switches to 640x480, and
# whatever ends it, the desktop's mode must come back.
XVFB_SCREEN=1024x768x24 xvfb_start || exit 1
add_mode
xrandr --newmode 800x600 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
xrandr --addmode screen 800x600
guardian_of() { pgrep -P "$1" -x tarnavel; }  # its one child of that name
n=0  # numbers the rows' directories
# Waits up to 1 s for 1024x768; sets took (ms).
back_within_a_second() {
  local begin i
  begin=$(date +%s%N)
  for i in $(seq 20); do [ "$(current_mode)" = 1024x768 ] && break; sleep 0.05; done
  took=$((($(date +%s%N) - begin) / 1000000))
  [ "$(current_mode)" = 1024x768 ] && [ "$took" -lt 1000 ]
}

# The fewest descriptors the program runs on, as its refusal below them says; the rows below
# run it at exactly that many, and refuse it one fewer.
dir=$(make_dir fewest)
(ulimit -n 4 && exec "$dir/tarnavel") 2>"$dir/err" >/dev/null
fewest=$(sed -n 's/.*the program needs \([0-9][0-9]*\).*/\1/p' "$dir/err")
echo "fewest descriptors: ${fewest:-unknown} ($(head -c 200 "$dir/err"))"
check "the refusal at ulimit -n 4 names the fewest descriptors" test -n "$fewest"
fewest=${fewest:-8}

# Each row's SETUP runs in the shell that becomes the program, a process group of its own,
# which kill -9 takes whole.
kill_rows=(
  "plain|:"
  "ulimit -n $fewest|ulimit -n $fewest"
  "SDL_VIDEODRIVER=wayland,x11|export SDL_VIDEODRIVER=wayland,x11"
  "SDL_VIDEODRIVER=dummy,x11|export SDL_VIDEODRIVER=dummy,x11"
  "SDL_VIDEODRIVER=garbage,x11|export SDL_VIDEODRIVER=garbage,x11"
)
for row in "${kill_rows[@]}"; do
  what="kill -9, ${row%%|*}"
  n=$((n + 1))
  dir=$(make_dir "kill$n")
  # shellcheck disable=SC2016
  setsid bash -c "${row#*|}"' && exec "$0"' "$dir/tarnavel" 2>"$dir/err" &
  pid=$!
  started+=("$pid")
  mode_becomes 640x480
  check "$what: the mode was switched (got $(current_mode); $(head -c 200 "$dir/err"))" \
    test "$(current_mode)" = 640x480
  check "$what: its guardian runs" test -n "$(guardian_of "$pid")"
  kill -9 -- "-$pid"
  { wait "$pid"; } 2>/dev/null
  back_within_a_second
  back=$?
  check "$what: 1024x768 back within 1 s (got $(current_mode) after $took ms)" test "$back" -eq 0
done

# A stopped guardian: the end waits for it at most a second; continued, it reads the word that
# the mode is back and leaves without touching the mode.
dir=$(make_dir stopped)
start_program "$dir"
mode_becomes 640x480
guardian=$(guardian_of "$pid")
check "stopped guardian: it runs" test -n "$guardian"
kill -STOP "$guardian"
begin=$(date +%s%N)
xvfb_click_to_end "$pid" 10
status=$?
echo "stopped guardian: the end took $((($(date +%s%N) - begin) / 1000000)) ms"
check "stopped guardian: a click ends it with 0 (got $status)" test "$status" -eq 0
check "stopped guardian: 1024x768 back (got $(current_mode))" test "$(current_mode)" = 1024x768
xrandr -s 800x600
kill -CONT "$guardian"
for i in $(seq 30); do [[ "$(ps -o stat= -p "$guardian")" = @(|Z*) ]] && break; sleep 0.1; done
check "stopped guardian: continued, it leaves ($(ps -o stat= -p "$guardian"))" \
  eval "[[ \"\$(ps -o stat= -p $guardian)\" = @(|Z*) ]]"
check "stopped guardian: and leaves 800x600 as it was (got $(current_mode))" \
  test "$(current_mode)" = 800x600
xrandr -s 1024x768

# A burst of 50 SIGTERMs, at the mode and as soon as the program catches them (start-up):
# delivered like a click, the end is the program's own, with 0.
caught_term() { (($(sed -n 's/^SigCgt:\t//p' "/proc/$1/status" 2>/dev/null | sed 's/^/0x/') & 0x4000)); }
for when in shown start-up; do
  dir=$(make_dir "burst-$when")
  "$dir/tarnavel" 2>"$dir/err" &
  pid=$!
  started+=("$pid")
  if [ "$when" = shown ]; then
    mode_becomes 640x480
  else
    for i in $(seq 500); do caught_term "$pid" && break; sleep 0.01; done
  fi
  for i in $(seq 50); do kill -TERM "$pid" 2>/dev/null; done
  wait_end
  check "SIGTERM burst, $when: ends with 0 (got $status)" test "$status" -eq 0
  check "SIGTERM burst, $when: nothing on stderr ($(head -c 200 "$dir/err"))" test ! -s "$dir/err"
  check "SIGTERM burst, $when: 1024x768 back (got $(current_mode))" mode_becomes 1024x768
done

# The desktop's mode changed while another window had the focus: it is the one given back,
# by the program's end and by its guardian.
for how in click "kill -9"; do
  what="800x600 set while away, then $how"
  n=$((n + 1))
  dir=$(make_dir "changed-$n")
  start_program "$dir"
  mode_becomes 640x480
  xmessage -geometry 60x30+570+440 focus >/dev/null 2>&1 &
  other=$!
  started+=("$other")
  other_id=$(find_window 20 --onlyvisible --class xmessage)
  xdotool windowfocus --sync "$other_id"
  mode_becomes 1024x768
  xrandr -s 800x600
  xdotool windowfocus --sync "$window"
  check "$what: back, 640x480 again (got $(current_mode))" mode_becomes 640x480
  if [ "$how" = click ]; then
    xvfb_click_to_end "$pid" 5
    status=$?
    check "$what: ends with 0 (got $status)" test "$status" -eq 0
  else
    kill -9 "$pid"
    { wait "$pid"; } 2>/dev/null
  fi
  check "$what: 800x600 back (got $(current_mode))" mode_becomes 800x600
  kill "$other"
  xrandr -s 1024x768
done

# ---- start-up failures: one line, status 1, the mode untouched ---------------------------------
# Each row: what, the line must hold, and what the shell that becomes the program does first.
one_line_rows=(
  "ulimit -n 4|file descriptors|ulimit -n 4"
  "ulimit -n 5|file descriptors|ulimit -n 5"
  "ulimit -n 6|file descriptors|ulimit -n 6"
  "ulimit -n $((fewest - 1))|file descriptors|ulimit -n $((fewest - 1))"
  "ulimit -s 64|stack|ulimit -s 64"
)
if [ "$(id -u)" -eq 0 ] && ! command -v setpriv >/dev/null; then
  echo "SKIP: no fork (root forks past any limit, and setpriv is not installed)"
  skipped=true
elif [ "$(id -u)" -eq 0 ]; then
  # Root forks past any process limit: as nobody, with a limit of one process, it cannot. A
  # sanitizer build's leak check at the end would need a process too.
  one_line_rows+=("no fork|keeps the desktop's mode|export LSAN_OPTIONS=\"\${LSAN_OPTIONS-}:detect_leaks=0\" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups bash -c 'ulimit -u 1 && exec \"\$0\"' \"\$0\"")
else
  one_line_rows+=("no fork|keeps the desktop's mode|export LSAN_OPTIONS=\"\${LSAN_OPTIONS-}:detect_leaks=0\" && ulimit -u 1")
fi
# One line, naming WANT, that is the program's, and status 1 (`status` and `dir` set).
one_line() {  # WHAT WANT
  local lines
  lines=$(wc -l <"$dir/err")
  echo "$1: status $status, $lines lines: $(head -c 300 "$dir/err" | sed -n l | tr -d '\n')"
  check "$1: exits 1 (got $status)" test "$status" -eq 1
  check "$1: one line, the program's, naming \"$2\"" \
    eval "test $lines -eq 1 && grep -q '^Tarnavel: error' '$dir/err' && grep -qF \"$2\" '$dir/err' && ! grep -q $'\r' '$dir/err'"
}
for row in "${one_line_rows[@]}"; do
  IFS='|' read -r what want setup <<<"$row"
  n=$((n + 1))
  dir=$(make_dir "line$n")
  # shellcheck disable=SC2016
  timeout -s KILL 10 bash -c "$setup"' && exec "$0"' "$dir/tarnavel" 2>"$dir/err" >/dev/null
  status=$?
  one_line "$what" "$want"
  check "$what: the mode untouched (got $(current_mode))" test "$(current_mode)" = 1024x768
done
# A soft stack limit below what the program needs is raised: it runs.
dir=$(make_dir soft-stack)
(ulimit -S -s 64 && exec "$dir/tarnavel") 2>"$dir/err" &
pid=$!
started+=("$pid")
check "ulimit -S -s 64: the mode was switched (got $(current_mode); $(head -c 200 "$dir/err"))" \
  mode_becomes 640x480
xvfb_click_to_end "$pid" 5
status=$?
check "ulimit -S -s 64: a click ends it with 0 (got $status), nothing on stderr" \
  test "$status" -eq 0 -a ! -s "$dir/err"
xvfb_stop

# A wrong or missing authorisation: the reason the server gave is the line's cause.
if command -v xauth >/dev/null; then
  : >"$work/good.auth"
  : >"$work/bad.auth"
  xauth -q -f "$work/good.auth" add :0 MIT-MAGIC-COOKIE-1 00112233445566778899aabbccddeeff
  XVFB_ARGS="-auth $work/good.auth" xvfb_start || exit 1
  xauth -q -f "$work/bad.auth" add "$DISPLAY" MIT-MAGIC-COOKIE-1 ffeeddccbbaa99887766554433221100
  for auth in bad.auth none; do
    dir=$(make_dir "auth-$auth")
    XAUTHORITY=$work/$auth timeout -s KILL 10 "$dir/tarnavel" 2>"$dir/err" >/dev/null
    status=$?
    one_line "XAUTHORITY $auth" "cannot open the display: "
  done
  check "a wrong cookie: the server's reason given" grep -q 'MIT-MAGIC-COOKIE' "$work/auth-bad.auth/err"
  check "no cookie: the server's reason given" grep -q 'Authorization required' "$work/auth-none/err"
  xvfb_stop
else
  echo "skip: a wrong authorisation (xauth is not installed)"
fi

# The X server lost in the first moments, a few tries at each.
for ms in 0 10 25 50 100; do
  for try in 1 2 3; do
    xvfb_start || exit 1
    dir=$(make_dir "lost-$ms-$try")
    timeout -s KILL 10 "$dir/tarnavel" 2>"$dir/err" >/dev/null &
    pid=$!
    sleep "0.$(printf '%03d' "$ms")"
    number=${DISPLAY#:}
    kill -9 "$XVFB_PID"
    xvfb_stop
    rm -f "/tmp/.X11-unix/X$number" "/tmp/.X$number-lock"
    wait "$pid"
    status=$?
    one_line "server lost after $ms ms, try $try" "display"
  done
done

# No RandR: the program runs, at the desktop's size, with nothing on stderr.
XVFB_ARGS="-extension RANDR" xvfb_start || exit 1
dir=$(make_dir norandr)
start_program "$dir"
check "no RandR: a window appeared" test -n "$window"
click_ends "no RandR"
check "no RandR: nothing on stderr ($(head -c 300 "$dir/err"))" test ! -s "$dir/err"
xvfb_stop

xvfb_start || exit 1

# ---- no session bus ---------------------------------------------------------------------------
if command -v dbus-launch >/dev/null; then
  dir=$(make_dir nobus)
  mkdir -m 700 "$work/runtime"
  (
    unset DBUS_SESSION_BUS_ADDRESS
    export XDG_RUNTIME_DIR=$work/runtime
    start_program "$dir"
    click_ends "no bus"
    exit "$failed"
  )
  failed=$((failed + $?))
  sleep 2
  left=$( (ours dbus-daemon; ours dbus-launch) | tr "\n" " ")
  check "no bus: no D-Bus daemon of ours alive 2 s after the end (${left:-none})" test -z "$left"
else
  echo "SKIP: no session bus (dbus-launch is not installed: nothing could autolaunch)"
  skipped=true
fi

# ---- standard descriptors closed ------------------------------------------------------------
dir=$(make_dir closed)
"$dir/tarnavel" <&- >&- 2>&- &
pid=$!
started+=("$pid")
window=$(find_window 20 --onlyvisible --pid "$pid")
for fd in 0 1 2; do
  check "closed descriptors: $fd is /dev/null (got $(readlink "/proc/$pid/fd/$fd"))" \
    test "$(readlink "/proc/$pid/fd/$fd")" = /dev/null
done
click_ends "closed descriptors"

# ---- a FIFO as the strip -------------------------------------------------------------------------
dir=$(make_dir fifo-start)
rm "$dir/texture.bmp"
mkfifo "$dir/texture.bmp"
begin=$(date +%s%N)
timeout -s KILL 2 "$dir/tarnavel" >/dev/null 2>"$dir/err"
status=$?
took=$((($(date +%s%N) - begin) / 1000000))
echo "FIFO at start: status $status in $took ms: $(head -c 200 "$dir/err")"
check "FIFO at start: exits 1 within 2 s" test "$status" -eq 1
check "FIFO at start: one line, that names it" \
  eval "test \"\$(wc -l <'$dir/err')\" -eq 1 && grep -q 'not a regular file' '$dir/err'"

dir=$(make_dir fifo-return)
start_program "$dir"
return_with_strip "$dir" mkfifo
click_ends "FIFO at a return"

# ---- a strip that fails to load at a return ---------------------------------------------------
# The last picture stays and each pass fails before its flip; they must still be paced.
dir=$(make_dir reload-fails)
start_program "$dir"
return_with_strip "$dir" truncate\ -s\ 0
busy=$(cpu_ns "$pid") && sleep 5 && busy=$((($(cpu_ns "$pid") - busy) / 500000)) || busy=
check "failed reload: at most 1 % of a core over 5 s (got ${busy:+$((busy / 100)).$((busy / 10 % 10))$((busy % 10)) %}${busy:-nothing: it ended})" \
  test -n "$busy" -a "${busy:-101}" -le 100
click_ends "failed reload"

# ---- drivers that show nothing ------------------------------------------------------------------
dir=$(make_dir invisible)
for driver in dummy offscreen; do
  SDL_VIDEODRIVER=$driver timeout -s KILL 5 "$dir/tarnavel" >/dev/null 2>"$dir/err"
  status=$?
  echo "SDL_VIDEODRIVER=$driver: status $status: $(head -c 200 "$dir/err")"
  check "SDL_VIDEODRIVER=$driver: exits 1" test "$status" -eq 1
  check "SDL_VIDEODRIVER=$driver: one line naming the driver" \
    eval "test \"\$(wc -l <'$dir/err')\" -eq 1 && grep -q '$driver' '$dir/err'"
done

# ---- a folder named with a newline and an escape -------------------------------------------------
dir=$work/$'new\nline\e[31mred'
mkdir "$dir"
cp "$program" "$dir/tarnavel"
timeout -s KILL 5 "$dir/tarnavel" >/dev/null 2>"$work/named.err"
status=$?
echo "odd folder name: status $status: $(head -c 200 "$work/named.err" | od -c | head -n 3)"
check "odd folder name: exits 1" test "$status" -eq 1
check "odd folder name: exactly one line" test "$(wc -l <"$work/named.err")" -eq 1
no_escape() { grep -q $'\e' "$work/named.err"; [ $? -eq 1 ]; }
check "odd folder name: no escape byte" no_escape
check "odd folder name: the newline shown as \\n" grep -qF 'new\nline\x1b[31mred' "$work/named.err"

echo "hostile_environment_test: $failed failed"
[ "$failed" -eq 0 ] || exit 1
# A case left out is a skip, not a pass.
! $skipped || exit 77
