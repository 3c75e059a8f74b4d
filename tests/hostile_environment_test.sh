#!/usr/bin/env bash
# The built program where the environment goes wrong, under Xvfb: a kill of its whole
# process group, no session bus, standard descriptors closed, a FIFO as its strip (at start
# and at a return), a strip that fails to load at a return, a driver that shows nothing, a
# 30-bit screen and a folder whose name holds a newline and an escape. Each part takes a few
# seconds. Exit 77 (skipped) when the X tools are missing.
set -u
program=${1:?usage: hostile_environment_test.sh PATH-TO-TARNAVEL}
texture=$(dirname "$program")/texture.bmp
for tool in Xvfb xdotool xmessage xrandr xwd convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$(dirname "$0")/../scripts/xvfb.sh"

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
  other_id=$(timeout 20 xdotool search --sync --onlyvisible --class xmessage 2>/dev/null | head -n 1)
  xdotool windowfocus --sync "$other_id"
  sleep 0.3
  rm -f "$1/texture.bmp"
  $2 "$1/texture.bmp"
  kill "$other"
  xdotool windowfocus --sync "$window"
  sleep 0.5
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
# White text in the corner, coloured strip in the banner, black around it.
white=$(convert "$work/deep.png" -crop 200x45+5+5 -fill black +opaque white -fill white -opaque white -format '%[fx:round(mean*w*h)]' info:)
banner=$(convert "$work/deep.png" -crop 300x30+170+225 -threshold 10% -format '%[fx:round(mean*w*h)]' info:)
black=$(convert "$work/deep.png" -crop 100x100+500+350 -format '%[fx:round(maxima*255)]' info:)
check "30-bit: the text is white ($white pure white pixels)" test "$white" -gt 300
check "30-bit: the banner shows the strip ($banner lit pixels)" test "$banner" -gt 1500
check "30-bit: the rest is black (brightest $black)" test "$black" -eq 0
click_ends "30-bit"
xvfb_stop

# ---- a kill of the program's whole process group --------------------------------------------
# A 1024x768 screen with a real 640x480 mode: the program switches to it, and its guardian
# must put 1024x768 back though the kill takes the whole group.
XVFB_SCREEN=1024x768x24 xvfb_start || exit 1
xrandr --newmode 640x480 25.18 640 656 752 800 480 490 492 525 -hsync -vsync
xrandr --addmode screen 640x480
mode() { xrandr --current | awk '/ connected/ { split($3, g, "+"); print g[1]; exit }'; }
dir=$(make_dir groupkill)
timeout -s KILL 3 "$dir/tarnavel" 2>"$dir/err" &
pid=$!
started+=("$pid")
for i in $(seq 30); do [ "$(mode)" = 640x480 ] && break; sleep 0.1; done
check "group kill: the mode was switched (got $(mode))" test "$(mode)" = 640x480
{ wait "$pid"; } 2>/dev/null
begin=$(date +%s%N)
for i in $(seq 20); do [ "$(mode)" = 1024x768 ] && break; sleep 0.05; done
took=$((($(date +%s%N) - begin) / 1000000))
check "group kill: 1024x768 back within 1 s (got $(mode) after $took ms)" \
  test "$(mode)" = 1024x768 -a "$took" -lt 1000
xvfb_stop

xvfb_start || exit 1

# ---- no session bus ---------------------------------------------------------------------------
skipped=false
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
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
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
