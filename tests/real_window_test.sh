#!/usr/bin/env bash
# The built program in its real window, on an X server of its own (Xvfb, 640x480x16): the
# window covers the screen, the screen is black outside the banner and the text, a click
# ends the program with status 0 within a second, and without a display it fails with
# one line on stderr. Exit 77 (skipped) when the X tools are missing.
set -u

program=${1:?usage: real_window_test.sh PATH-TO-TARNAVEL}
for tool in Xvfb xdotool xwd convert xwininfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A sanitizer build of the program: libraries SDL brings in keep a little memory until
# the process ends (D-Bus, Mesa's GLX), which is not the program's leak.
printf 'leak:libdbus-1.so\nleak:libGLX_mesa.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAIL: $what"
    fi
}
finish() {
    echo "real_window_test: $passed passed, $failed failed"
    [[ $failed -eq 0 ]]
    exit
}

# The largest channel value (0-255) in a region of the screenshot, or of all of it with
# the given rectangles painted black.
region_max() {  # FILE GEOMETRY
    convert "$1" -crop "$2" +repage -format '%[fx:round(255*maxima)]' info:
}
max_outside() {  # FILE RECTANGLE...
    local file=$1
    shift
    local draw=()
    for r in "$@"; do draw+=(-draw "rectangle $r"); done
    convert "$file" -fill black "${draw[@]}" -format '%[fx:round(255*maxima)]' info:
}

# Where the program draws on its 640x480 screen: the banner is 300x30 at (170, 225); the
# three text lines start at the top left.
banner_geometry=300x30+170+225
banner_rect="170,225 469,254"
text_geometry=320x64+0+0
text_rect="0,0 319,63"

# --- Without a display -----------------------------------------------------------------
# No Wayland either: without XDG_RUNTIME_DIR there is none to be found.
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR timeout 20 "$program" >/dev/null 2>"$work/no-display.err"
status=$?
echo "without a display: status $status, stderr: $(head -c 300 "$work/no-display.err")"
check "without a display the program fails" test "$status" -ne 0 -a "$status" -ne 124
check "without a display stderr holds one line" \
    test "$(wc -l <"$work/no-display.err")" -eq 1 -a -s "$work/no-display.err"

# --- On an X server of its own ---------------------------------------------------------
# -displayfd: the server picks a free display itself and names it once it takes
# connections, so test runs side by side never race for a number.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 640x480x16 -nolisten tcp -noreset 3>"$work/display" \
    >/dev/null 2>&1 &
xvfb_pid=$!
if ! read -r -t 20 number <"$work/display"; then
    echo "FAIL: Xvfb did not start"
    exit 1
fi
export DISPLAY=:$number

"$program" 2>"$work/program.err" &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1)
if [[ -z $window ]]; then
    echo "FAIL: no window appeared; the program said: $(cat "$work/program.err")"
    exit 1
fi

info=$(xwininfo -id "$window")
field() { sed -n "s/^ *$1: *//p" <<<"$info"; }
echo "window $window at $(field 'Absolute upper-left X'),$(field 'Absolute upper-left Y')" \
    "size $(field Width)x$(field Height), $(field 'Map State')"
check "the window covers the screen" \
    test "$(field 'Absolute upper-left X')" = 0 -a "$(field 'Absolute upper-left Y')" = 0 \
    -a "$(field Width)" = 640 -a "$(field Height)" = 480 -a "$(field 'Map State')" = IsViewable

# The first frames take a moment: look until both the banner and the text are there.
shot=$work/screen.ppm
drawn=false
for _ in $(seq 100); do
    if xwd -root -silent | convert xwd:- "$shot" 2>/dev/null &&
        [[ $(region_max "$shot" "$banner_geometry") -gt 0 &&
            $(region_max "$shot" "$text_geometry") -gt 0 ]]; then
        drawn=true
        break
    fi
    sleep 0.1
done
check "the banner and the text are drawn" $drawn
outside=$(max_outside "$shot" "$banner_rect" "$text_rect")
check "the screen is black outside the banner and the text (brightest: $outside)" \
    test "$outside" -eq 0

# A click ends it, promptly and cleanly, and the window goes with it.
xdotool mousemove 320 240 click 1
ended=false
for _ in $(seq 20); do
    if ! kill -0 "$program_pid" 2>/dev/null; then
        ended=true
        break
    fi
    sleep 0.05
done
check "a click ends the program within a second" $ended
if $ended; then
    wait "$program_pid"
    status=$?
    program_pid=
    check "the program ends with status 0 (got $status)" test "$status" -eq 0
    check "the window is gone" eval "! xwininfo -id $window >/dev/null 2>&1"
fi
if [[ -s $work/program.err ]]; then
    echo "the program said: $(cat "$work/program.err")"
fi
finish
