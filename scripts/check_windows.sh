#!/usr/bin/env bash
# The Windows build, on Linux: cross-built with mingw-w64, the logic tests under Wine, the
# zip (its .scr the stripped .exe byte for byte, icon sizes, README line ends, version strings, no
# CMake or CPack warning) and the DLLs the program imports,
# then the real tarnavel.exe under Wine on an X server of its own (1024x768x16 with a 640x480
# mode, openbox as the window manager): it takes the mode, shows and animates the banner with
# its rate line, gives the mode back while away and takes it again when back (three returns
# from Notepad whose first 300 ms at 640x480 show only its own picture), ends with 0 on a
# click, a close request and Ctrl+C in its console, and a missing or garbled texture.bmp ends
# it with 1; with no console its words come in a message box, with one they come there, and
# its switches in either case answer both ways; a run after a killed one gives the desktop its
# own mode back; with no 640x480 mode the frame is scaled with bars, and the CPU it takes at
# 1920x1080 and 2560x1440 is printed. After every end the desktop's mode is back and nothing
# is left running.
#   TARNAVEL_XVFB_DISPLAYS  the display numbers to take one from, say 61-69 (scripts/xvfb.sh)
#   TARNAVEL_WINDOWS_SHOTS  a directory that keeps the screenshots
#   WINEPREFIX              the Wine prefix to use (default: a fresh one, removed at the end)
# --program-only builds and runs the real program only (no logic tests, no package).
set -uo pipefail
program_only=false
[[ ${1:-} == --program-only ]] && program_only=true
cd "$(dirname "$0")/.." || exit 1
root=$PWD
build=$root/build/windows

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnavel-windows.XXXXXX")
own_prefix=false
if [[ -z ${WINEPREFIX:-} ]]; then
    export WINEPREFIX=$work/wineprefix
    own_prefix=true
fi
# No Mono or Gecko installer, no Wine chatter on the program's standard error.
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
wm_pid='' other_pid='' program_pid=''
cleanup() {
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null
    [[ -n $other_pid ]] && kill "$other_pid" 2>/dev/null
    # Ends this prefix's Wine processes only (its server, services and desktop).
    wineserver -k 2>/dev/null
    [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null
    xvfb_stop
    wait 2>/dev/null
    $own_prefix && rm -rf "$WINEPREFIX"
    rm -rf "$work"
}
trap cleanup EXIT

. "$root/tests/script_lib.sh"
require_tools --fail x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine wineboot wineserver \
    Xvfb openbox xrandr xdotool xwininfo xwd convert compare tesseract xterm wmctrl script unzip
. "$root/scripts/xvfb.sh"
step() { echo "== $* ($SECONDS s)"; }

# --- The build, its tests and its package ------------------------------------------------
step "prefix"
wineboot -i >/dev/null 2>&1 || { echo "check_windows: wineboot failed" >&2; exit 1; }
# The build's Wine wrapper (cmake/wine-run.sh.in) then takes the prefix as made.
touch "$WINEPREFIX/.tarnavel-ready"
# One server for every test program, instead of one started and stopped for each.
wineserver -p >/dev/null 2>&1 </dev/null
step "build"
cmake --preset windows >/dev/null || exit 1
cmake --build --preset windows -j 4 || exit 1
exe=$build/tarnavel.exe
version=$(sed -n 's/^project(tarnavel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if ! $program_only; then
    step "tests under Wine"
    check "the logic tests pass under Wine" ctest --preset windows -j 4 --timeout 120
    step "package"
    # Built from a fresh configure, so that CMake's warnings are said again, and no warning of
    # CMake's or CPack's passes.
    package_clean() {
        { cmake --preset windows && cmake --build --preset windows --target package; } >"$work/package.log" 2>&1 ||
            { tail -n 20 "$work/package.log"; return 1; }
        ! grep -E -A 4 'Warning|WARNING' "$work/package.log"
    }
    check "the package builds, with no warning from CMake or CPack" package_clean
    zip=$build/Tarnavel-$version-win64.zip
    top=$(basename "$zip" .zip)
    # The files, without the folder's own entry.
    listing=$(unzip -Z1 "$zip" 2>/dev/null | grep -v '/$' | sort | tr '\n' ' ')
    echo "zip $top.zip: $(stat -c %s "$zip") bytes: $listing"
    check "the zip holds the program, its screensaver, its strip and a README" \
        test "$listing" = "$top/README.txt $top/tarnavel.exe $top/tarnavel.scr $top/texture.bmp "
    unzip -q -o "$zip" -d "$work/zip"
    # The zip's own copies: the .scr made beside the build's program is not what ships.
    check "the zip's screensaver is its program, byte for byte" \
        cmp "$work/zip/$top/tarnavel.exe" "$work/zip/$top/tarnavel.scr"
    sections=$(x86_64-w64-mingw32-objdump -h "$work/zip/$top/tarnavel.scr" | awk '$2 ~ /^\.debug/ { print $2 }' | tr '\n' ' ')
    echo "  tarnavel.exe $(stat -c %s "$work/zip/$top/tarnavel.exe") bytes, tarnavel.scr $(stat -c %s "$work/zip/$top/tarnavel.scr") bytes"
    check "the zip's screensaver is stripped (debug sections: ${sections:-none})" \
        test -s "$work/zip/$top/tarnavel.scr" -a -z "$sections"
    # The resources as windres writes them out: each icon image opens with its DIB header.
    resources=$(x86_64-w64-mingw32-windres -J coff -i "$work/zip/$top/tarnavel.exe" -O rc 2>/dev/null)
    icons=$(sed -n '/RT_ICON \*\//{n;n;s/L//g;p}' <<<"$resources" | while IFS=', ' read -r _ width _ planes _; do
        echo -n "$((width))x$((planes >> 16)) "
    done)
    check "the program's icon: 16, 24, 32, 48 and 256 px at 32 bits (width x bits: ${icons:-none})" \
        test "$icons" = "16x32 24x32 32x32 48x32 256x32 "
    readme_right() { ! grep -qv $'\r$' "$1" && grep -q "^Tarnavel $version " "$1"; }
    check "README.txt has CRLF line ends and names the release" readme_right "$work/zip/$top/README.txt"
    while IFS='|' read -r name value; do
        check "the version resource's $name is \"$value\"" grep -qF "VALUE \"$name\", \"$value\"" <<<"$resources"
    done <<END
FileVersion|$version
ProductVersion|$version
LegalCopyright|Copyright (c) $(sed -n 's/^Copyright (c) //p' LICENSE); MIT licence
END
    headers=$(x86_64-w64-mingw32-objdump -p "$exe")
    dlls=$(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr '[:lower:]' '[:upper:]' | sort | tr '\n' ' ')
    echo "tarnavel.exe: $(stat -c %s "$exe") bytes, imports: $dlls"
    # Every one of these is part of Windows; no C++ runtime or thread library beside the program.
    unexpected=$(tr ' ' '\n' <<<"$dlls" | grep -vxE 'KERNEL32.DLL|USER32.DLL|GDI32.DLL|MSVCRT.DLL|WINMM.DLL|WTSAPI32.DLL|ADVAPI32.DLL|SHELL32.DLL|COMDLG32.DLL|')
    check "it imports only system DLLs (not: ${unexpected:-none})" test -z "$unexpected" -a -n "$dlls"
    gui64() { grep -q "^Magic.*020b" <<<"$headers" && grep -q "Windows GUI" <<<"$headers"; }
    check "it is a 64-bit GUI program" gui64
    check "it carries the DPI-aware manifest" grep -q dpiAwareness "$exe"
fi

# --- The display and events contracts' suites under Wine ---------------------------------
if ! $program_only; then
    step "display contract"
    # Each on a server of its own with no window manager to move the focus, and in a prefix of
    # its own: a Wine server keeps the screen size of the X server it first met.
    contract() {  # SCREEN FILTER
        XVFB_SCREEN=$1 xvfb_start || return 1
        WINEPREFIX=$work/contract-prefix "$build/wine-run.sh" "$build/tests/contract_test.exe" \
            --gtest_brief=1 --gtest_filter="$2"
        local status=$?
        WINEPREFIX=$work/contract-prefix wineserver -k 2>/dev/null
        xvfb_stop
        return $status
    }
    check "the Win32 display passes the display contract's suite" \
        contract 640x480x16 'Win32/DisplayContract*'
    check "and keeps the frame's aspect on a larger screen" \
        contract 1280x1024x16 'Win32/DisplayContract*Aspect*'
    check "its events pass the events contract's suite" \
        contract 640x480x16 'Win32/EventsContract*'
fi

# --- The program on an X server of its own -----------------------------------------------
step "X server"
# Wine changes the X screen's mode through RandR: a larger screen, with the program's mode added.
XVFB_SCREEN=1024x768x16
xvfb_start || exit 1
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
# Xvfb keeps an added mode only while a client is connected: the window manager is one.
xrandr --newmode 640x480_60 25.175 640 656 752 800 480 490 492 525 -hsync -vsync
xrandr --addmode screen 640x480_60
desktop=1024x768
mode() { xrandr 2>/dev/null | sed -n 's/.*current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }
echo "display $DISPLAY, mode $(mode)"

# Where the rate line, the first text line, is in GDI's font (the banner's place and the text
# lines' corner are the script library's).
rate_line=200x16+0+0
shot() { xwd -root -silent | convert xwd:- "$1" 2>/dev/null; }
between() { number "$1" && awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v > lo && v < hi) }'; }
cpu_share() {  # PID SECONDS: the process's CPU share over that time, in percent ("ended" if it did)
    local before after
    if ! before=$(ticks "$1") || ! sleep "$2" || ! after=$(ticks "$1"); then echo ended; return 1; fi
    awk -v d="$((after - before))" -v s="$2" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", 100 * d / hz / s }'
}
# Any process of this prefix still running the program.
left_running() {
    local p
    for p in /proc/[0-9]*; do
        grep -qa "tarnavel.exe" "$p/cmdline" 2>/dev/null &&
            tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
    done
    return 1
}
keep() { [[ -n ${TARNAVEL_WINDOWS_SHOTS:-} ]] && mkdir -p "$TARNAVEL_WINDOWS_SHOTS" && cp "$1" "$TARNAVEL_WINDOWS_SHOTS/$2"; }

start() {  # DIR: runs DIR/tarnavel.exe; sets program_pid
    (cd / && exec wine "$1/tarnavel.exe") >"$work/out" 2>"$work/err" &
    program_pid=$!
}
wait_window() {  # sets window to the program's visible window
    window=
    for _ in $(seq 600); do
        window=$(xdotool search --onlyvisible --name '^Tarnavel$' 2>/dev/null | head -n 1)
        [[ -n $window ]] && return 0
        kill -0 "$program_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
wait_drawn() {  # FILE: until the banner and the rate line show
    for _ in $(seq 100); do
        shot "$1" && between "$(lit_share "$1" "$banner_geometry")" 0.02 0.9 && between "$(lit_share "$1" $rate_line)" 0.01 0.9 && return 0
        sleep 0.1
    done
    return 1
}
wait_mode() {  # SIZE
    for _ in $(seq 50); do [[ $(mode) == "$1" ]] && return 0; sleep 0.1; done
    return 1
}
shows() { wait_window && wait_drawn "$1"; }  # FILE
takes_mode() { wait_window && wait_mode 640x480; }
ended() {  # SECS STATUS: the program ended within SECS with STATUS, mode and processes back
    local secs=$1 want=$2 status
    for _ in $(seq $((secs * 10))); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$program_pid" 2>/dev/null; then
        echo "  still running after $secs s"
        # End this prefix's programs, so the next case starts clean.
        kill "$program_pid" 2>/dev/null
        wineserver -k 2>/dev/null
        wait "$program_pid" 2>/dev/null
        program_pid=
        wait_mode $desktop || xrandr -s $desktop
        return 1
    fi
    wait "$program_pid"
    status=$?
    program_pid=
    echo "  status $status, stderr: $(head -c 300 "$work/err" | tr '\n' ' ')"
    [[ $status -eq $want ]] || return 1
    wait_mode $desktop || { echo "  mode $(mode) after the end"; return 1; }
    sleep 0.5
    left_running && { echo "  a tarnavel.exe is still running"; return 1; }
    return 0
}

step "animating, then a click"
start "$build"
check "a visible window titled Tarnavel appears" wait_window
check "the mode is 640x480 while it runs (got $(wait_mode 640x480; mode))" test "$(mode)" = 640x480
check "the banner and the rate line are drawn" wait_drawn "$work/a.png"
sleep 0.3
shot "$work/b.png"
echo "  lit share: banner $(lit_share "$work/a.png" "$banner_geometry"), rate line $(lit_share "$work/a.png" $rate_line)"
check "the banner sits in its place: black outside it and the text lines" \
    test "$(max_outside "$work/a.png" "$banner_rect" "$lines_rect")" = 0
check "the banner animates" pictures_differ "$work/a.png" "$work/b.png" "$banner_geometry"
echo "  CPU while animating: $(cpu_share "$program_pid" 3) %"
# The line counts a whole second's frames: read it once the first seconds have gone.
shot "$work/f.png"
keep "$work/f.png" wine.png
fps=$(rate_of "$work/f.png" 7 -crop 200x20+0+4 +repage -filter point -resize 400%)
echo "  rate line reads: ${fps:-unreadable} fps"
check "the rate line reads between 50 and 70 fps" between "${fps:-0}" 49 71
xdotool mousemove 320 240 click 1
check "a click ends it with 0, the mode back, nothing left" ended 10 0

step "focus lost and won back"
start "$build"
check "a run to leave draws the banner" shows "$work/c.png"
mine=$window
xterm -T other -geometry 40x10+0+0 &
other_pid=$!
other=$(find_window 10 --onlyvisible --name '^other$')
xdotool windowactivate "$other" 2>/dev/null
check "away, the desktop has its mode back" wait_mode $desktop
unmapped() {  # WINDOW
    for _ in $(seq 50); do xwininfo -id "$1" 2>/dev/null | grep -q IsUnMapped && return 0; sleep 0.1; done
    return 1
}
check "away, the window is minimised" unmapped "$mine"
echo "  CPU while away: $(cpu_share "$program_pid" 3) %"
xdotool windowactivate "$mine" 2>/dev/null
check "back, the mode is 640x480 again" wait_mode 640x480
check "back, the banner is drawn again" wait_drawn "$work/d.png"
sleep 0.3
shot "$work/e.png"
check "back, the banner animates" pictures_differ "$work/d.png" "$work/e.png" "$banner_geometry"
kill "$other_pid" 2>/dev/null
wait "$other_pid" 2>/dev/null
other_pid=
xdotool windowactivate "$mine" 2>/dev/null
sleep 0.5
xdotool mousemove 320 240 click 1
check "a click ends it with 0, the mode back, nothing left" ended 10 0

step "away to Notepad and back, three times: what the first frames at 640x480 show"
# Activated again (as Alt+Tab does it), the program takes 640x480 back: from the first capture
# at that mode, for 300 ms, the screen is black or the program's own picture, never the last
# frame at the desktop's placement (magnified, cut off) nor Notepad.
start "$build"
check "a run to leave and come back to draws the banner" shows "$work/r.png"
mine=$window
(cd / && exec wine notepad) >/dev/null 2>&1 &
other_pid=$!
notepad=$(find_window 20 --onlyvisible --name 'Notepad')
check "Notepad shows" test -n "$notepad"
size_of() {  # XWD: its width x height, from the header (big-endian, at byte 16)
    od -An -tu1 -j16 -N8 "$1" | awk 'NF == 8 { printf "%dx%d", (($1 * 256 + $2) * 256 + $3) * 256 + $4,
        (($5 * 256 + $6) * 256 + $7) * 256 + $8 }'
}
capture_return() {  # DIR: screens from now until 300 ms after the first at 640x480 (3 s at most)
    local i start now until=0 file
    mkdir -p "$1"
    start=$(date +%s%N)
    for ((i = 0; ; i++)); do
        now=$(date +%s%N)
        ((until > 0 && now > until || now - start > 3000000000)) && break
        file=$1/$(printf %03d "$i").xwd
        xwd -root -silent -out "$file" 2>/dev/null || continue
        ((until == 0)) && [[ $(size_of "$file") == 640x480 ]] && until=$((now + 300000000))
    done
}
own_picture() {  # XWD: black, or the program's picture (nothing lit beside the banner and the text)
    [[ $(max_outside "xwd:$1" "$banner_rect" "$lines_rect" 2>/dev/null) == 0 ]]
}
came_back_clean() {  # DIR ROUND
    local f shown=0 bad=()
    for f in "$1"/*.xwd; do
        [[ $(size_of "$f") == 640x480 ]] || continue
        shown=$((shown + 1))
        own_picture "$f" || bad+=("$(basename "$f" .xwd)")
    done
    echo "  round $2: $(find "$1" -name '*.xwd' | wc -l) captures, $shown at 640x480, ${#bad[@]} of them showing something else${bad:+ (${bad[*]})}"
    [[ -n ${bad:-} ]] && convert "xwd:$1/$bad.xwd" "$work/stale.png" && keep "$work/stale.png" "stale-$2.png"
    ((shown >= 5 && ${#bad[@]} == 0))
}
for round in 1 2 3; do
    xdotool windowactivate "$notepad" 2>/dev/null
    check "round $round: away, the desktop's mode" wait_mode $desktop
    sleep 0.5
    rm -rf "$work/round"
    xdotool windowactivate "$mine" 2>/dev/null
    capture_return "$work/round"
    check "round $round: back, the first 300 ms at 640x480 black or the program's own picture" \
        came_back_clean "$work/round" "$round"
done
kill "$other_pid" 2>/dev/null
wait "$other_pid" 2>/dev/null
other_pid=
xdotool windowactivate "$mine" 2>/dev/null
wait_mode 640x480
sleep 0.5
xdotool mousemove 320 240 click 1
check "a click ends it with 0, the mode back, nothing left" ended 10 0

step "a close request; Ctrl+C in its console"
start "$build"
check "a run to close draws the banner" shows "$work/g.png"
wmctrl -c Tarnavel
check "a close request ends it with 0, the mode back, nothing left" ended 10 0
# Started from a batch file in a console of its own, the program attaches to that console, so
# Ctrl+C (SIGINT, as Wine's console takes it) reaches its handler; the batch file says how it
# ended.
printf '@echo off\r\n"%s"\r\necho status %%errorlevel%%\r\n' "$(winepath -w "$exe")" >"$work/run.bat"
# shellcheck disable=SC2016 # the shell that script starts expands $BAT
BAT=$(winepath -w "$work/run.bat") script -qfc 'wine cmd /c "$BAT"' /dev/null >"$work/console" 2>&1 &
program_pid=$!
check "a run from a console draws the banner" shows "$work/h.png"
exe_pid=
for p in /proc/[0-9]*; do
    tr '\0' ' ' 2>/dev/null <"$p/cmdline" | grep -q '^[A-Z]:.*tarnavel\.exe *$' || continue
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && exe_pid=${p#/proc/}
done
check "the program's own process is found" test -n "$exe_pid"
[[ -n $exe_pid ]] && kill -INT "$exe_pid"
check "Ctrl+C ends it, the mode back, nothing left" ended 10 0
check "Ctrl+C ends it with 0 (the console says: $(tr -cd '[:print:]' <"$work/console"))" \
    grep -q 'status 0' "$work/console"

step "a missing and a garbled texture.bmp"
one_line_names_it() {
    [[ $(wc -l <"$work/err") -eq 1 ]] && grep -qF "$(winepath -w "$dir")\texture.bmp" "$work/err"
}
for case in missing garbled; do
    dir=$work/$case
    mkdir -p "$dir"
    cp "$exe" "$dir/"
    [[ $case == garbled ]] && head -c 5000 /dev/urandom | sed '1s/^/BM/' >"$dir/texture.bmp"
    start "$dir"
    check "$case: it ends with 1, the mode back, nothing left" ended 60 1
    check "$case: one line on standard error names the file, with backslashes only" one_line_names_it
done

step "no console: a message box; a console: the text there"
# `start` from outside any console gives the program none: what it says goes in a box.
start_box() {  # EXE ARGS...: runs it through `start /wait`, sets program_pid
    (cd / && exec wine start /wait "$(winepath -w "$1")" "${@:2}") >"$work/out" 2>"$work/err" &
    program_pid=$!
}
wait_box() {  # sets box to the visible message box titled Tarnavel (narrower than the screen)
    local w
    box=
    for _ in $(seq 150); do
        for w in $(xdotool search --onlyvisible --name '^Tarnavel$' 2>/dev/null); do
            [[ $(xwininfo -id "$w" 2>/dev/null | sed -n 's/.*Width: *//p') -lt $(mode | cut -dx -f1) ]] &&
                box=$w && return 0
        done
        kill -0 "$program_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
box_reads() {  # TEXT: the box shows TEXT, through OCR
    local info geometry text
    info=$(xwininfo -id "$box" 2>/dev/null)
    geometry=$(awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
        /Width/ { w = $2 } /Height/ { h = $2 } END { printf "%dx%d+%d+%d", w, h, x, y }' <<<"$info")
    # Mapped, the box may not be drawn yet.
    sleep 0.3
    for _ in 1 2 3 4 5; do
        shot "$work/box.png"
        convert "$work/box.png" -crop "$geometry" +repage -colorspace gray -resize 300% "$work/box-big.png"
        text=$(tesseract "$work/box-big.png" - 2>/dev/null | tr '\n' ' ')
        # OCR splits words at dots now and then.
        grep -qF "$1" <<<"${text// /}" && break
        sleep 0.3
    done
    echo "  the box reads: $text"
    keep "$work/box.png" "box-$1.png"
    grep -qF "$1" <<<"${text// /}"
}
# A batch file in a console of its own; what the console shows lands in $work/console.
in_console() {  # LINES...
    printf '%s\r\n' '@echo off' "$@" >"$work/run.bat"
    # shellcheck disable=SC2016 # the shell that script starts expands $BAT
    BAT=$(winepath -w "$work/run.bat") timeout 60 script -qfc 'wine cmd /c "$BAT"' /dev/null >"$work/console" 2>&1
    tr -d '\r' <"$work/console" | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' >"$work/console.txt"
}
console_says() {  # TEXT STATUS: the console showed TEXT, then the batch file "status STATUS"
    # The console wraps at 80 columns.
    [[ $(tr -d '\n' <"$work/console.txt") == *"$1"* ]] && grep -qx "status $2" "$work/console.txt"
}
missing=$work/missing/tarnavel.exe
start_box "$missing"
check "missing strip, no console: a message box titled Tarnavel" wait_box
check "missing strip, no console: the desktop's mode while the box shows (got $(mode))" test "$(mode)" = $desktop
check "missing strip, no console: the box has the line" box_reads texture.bmp
xdotool key Return
check "missing strip, no console: Return closes it, status 1, the mode back" ended 10 1
in_console "start /wait \"\" \"$(winepath -w "$missing")\"" "echo status %errorlevel%"
echo "  the console: $(tr '\n' ' ' <"$work/console.txt" | head -c 300)"
check "missing strip, a console: the line there, status 1 with no box" console_says texture.bmp 1
winexe=$(winepath -w "$exe")
answered() {  # STATUS FILE: status 0, and FILE opens with the answer
    [[ $1 -eq 0 && $(head -n 1 "$2" | tr -d '\r') == "$answer"* ]]
}
box_with() { wait_box && box_reads "$1"; }
# Windows switches in any case: each answered in a console and, with none, in a box.
while IFS='|' read -r -u 3 arg answer word; do
    in_console "start /wait \"\" \"$winexe\" $arg" "echo status %errorlevel%"
    console_says "$answer" 0 || echo "  the console: $(tr '\n' ' ' <"$work/console.txt" | head -c 300)"
    check "$arg from start /wait in a console: the text there, status 0" console_says "$answer" 0
    # An animation started instead would never end by itself.
    timeout 20 wine cmd /c "$winexe" "$arg" >"$work/out" 2>&1 </dev/null
    status=$?
    check "$arg from cmd /c: the text, status 0 (got $status)" answered "$status" "$work/out"
    start_box "$exe" "$arg"
    check "$arg from start /wait, no console: a box with the text" box_with "$word"
    xdotool key Return
    check "$arg from start /wait, no console: Return closes it, status 0" ended 10 0
done 3<<END
--version|Tarnavel $version|$version
--VERSION|Tarnavel $version|$version
--help|Usage: tarnavel|tarnavel.exe
--HELP|Usage: tarnavel|tarnavel.exe
/?|Usage: tarnavel|tarnavel.exe
-?|Usage: tarnavel|tarnavel.exe
/help|Usage: tarnavel|tarnavel.exe
/Help|Usage: tarnavel|tarnavel.exe
-h|Usage: tarnavel|tarnavel.exe
-H|Usage: tarnavel|tarnavel.exe
END

step "a killed run, then one ended by a click"
# Killed, the program gives nothing back: the screen stays at 640x480, and Wine then saves
# that mode for the desktop's. The next run must still give the desktop its own.
start "$build"
check "a run to kill takes 640x480" takes_mode
kill -KILL "$program_pid"
wait "$program_pid" 2>/dev/null
program_pid=
echo "  after the kill: $(mode)"
start "$build"
check "the next run draws the banner" shows "$work/k.png"
xdotool mousemove 320 240 click 1
check "the next run ends with 0 and gives back $desktop, nothing left" ended 10 0

step "no 640x480 mode: scaled, with black bars"
# A wide desktop (1024x600) without the program's mode: the frame is scaled by 1.25 to
# 800x600 and centred, with 112-pixel bars left and right.
xrandr --newmode 1024x600_60 49 1024 1064 1168 1312 600 603 613 624 -hsync +vsync
xrandr --addmode screen 1024x600_60
xrandr --delmode screen 640x480_60
xrandr -s 1024x600
desktop=1024x600
# Wine reads the desktop's mode when its session starts: start a new one.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
start "$build"
check "a visible window titled Tarnavel appears" wait_window
drawn() {  # FILE [GEOMETRY]: the banner shows there (where the frame scaled to 1024x600 has it)
    for _ in $(seq 100); do
        shot "$1" && between "$(lit_share "$1" "${2:-370x34+327+283}")" 0.02 0.9 && return 0
        sleep 0.1
    done
    return 1
}
check "the desktop mode stays (got $(mode))" test "$(mode)" = 1024x600
check "the banner is drawn where the scaled frame puts it" drawn "$work/s.png"
keep "$work/s.png" wine-scaled.png
echo "  lit share: scaled banner $(lit_share "$work/s.png" 370x34+327+283)"
echo "  CPU scaled on 1024x600: $(cpu_share "$program_pid" 3) %"
check "black bars beside the frame, black outside the banner and the text" \
    test "$(convert "$work/s.png" -fill black -draw 'rectangle 324,281 699,318' \
        -draw 'rectangle 112,0 511,79' -format '%[fx:round(255*maxima)]' info:)" = 0
xdotool mousemove 512 300 click 1
check "a click ends it with 0, the mode as it was, nothing left" ended 10 0

step "as a screensaver: /s, /p, /c"
# tarnavel.scr on the same 1024x600 desktop: /s covers it at its own mode, the frame scaled
# as above; the first touch ends it, a small move does not.
start_scr() {  # ARGS...: runs tarnavel.scr; sets program_pid
    (cd / && exec wine "$build/tarnavel.scr" "$@") >"$work/out" 2>"$work/err" &
    program_pid=$!
}
for way in "a 60-pixel move" "a click" "a key"; do
    # Where the saver first sees the pointer, whether it is told at once or at the next move.
    xdotool mousemove 512 300
    start_scr /s
    check "/s: a visible window appears (before $way)" wait_window
    check "/s: the desktop mode stays (got $(mode))" test "$(mode)" = 1024x600
    check "/s: the banner is drawn where the scaled frame puts it" drawn "$work/scr1.png"
    xdotool mousemove 512 300
    if [[ $way == "a 60-pixel move" ]]; then
        sleep 0.3
        shot "$work/scr2.png"
        check "/s: the banner animates" pictures_differ "$work/scr1.png" "$work/scr2.png" 370x34+327+283
        check "/s: black around the frame" \
            test "$(convert "$work/scr2.png" -fill black -draw 'rectangle 324,281 699,318' \
                -draw 'rectangle 112,0 511,79' -format '%[fx:round(255*maxima)]' info:)" = 0
        xdotool mousemove 514 302
        sleep 0.5
        check "/s: a 2-pixel move keeps it running" kill -0 "$program_pid"
        echo "  CPU as /s on 1024x600: $(cpu_share "$program_pid" 3) %"
        xdotool mousemove 572 300
    elif [[ $way == "a click" ]]; then
        xdotool click 1
    else
        xdotool key space
    fi
    check "/s: $way ends it with 0, the mode as it was, nothing left" ended 5 0
done

# Wine shows no pixels another process draws in a child window: the window tree and sizes.
preview=$(wine "$build/tests/preview_parent.exe" "$(winepath -w "$build/tarnavel.scr")" 2>/dev/null | tr -d '\r')
while IFS= read -r line; do echo "  preview: $line"; done <<<"$preview"
said() { sed -n "s/^$1: //p" <<<"$preview"; }
ended_in_time() {
    [[ $(said status) == 0 && $(said "ended after") =~ ^([0-9]+)\ ms$ ]] && ((BASH_REMATCH[1] < 2000))
}
check "/p: a child of the program's is in the given window" test "$(said child)" = yes
check "/p: it covers the window's client area ($(said 'child at') in $(said client))" \
    test "$(said 'child at')" = "0,0 $(said client)"
check "/p: it is shown, the program running, with no window of its own" \
    test "$(said 'child visible') $(said running) $(said 'windows of its own')" = "yes yes 0"
check "/p: it follows its pane when that is resized ($(said 'child after') in $(said 'resized client'))" \
    test -n "$(said 'child after')" -a "$(said 'child after')" = "$(said 'resized client')"
check "/p: it ends with 0 within 2 s of the window's destruction" ended_in_time

# The settings dialog (/c, /c:HWND, no argument): the words and the strip, kept in the
# registry, read by /s; the command line wins over them.
wine reg delete 'HKCU\Software\Tarnavel' /f >/dev/null 2>&1
settings_dialog() {  # sets box to the dialog's window
    box=$(find_window 10 --onlyvisible --name '^Tarnavel Settings$')
    [[ -n $box ]]
}
banner_reads() {  # FILE WORDS: the scaled banner reads as WORDS (tesseract)
    local read
    read=$(convert "$1" -crop 370x34+327+283 +repage -colorspace gray -threshold 3% -negate \
        -bordercolor white -border 20 png:- | tesseract stdin stdout --psm 7 2>/dev/null | tr -d '\n')
    echo "  the banner reads \"$read\""
    [[ $read == "$2" ]]
}
for args in /c "/c:0" ""; do
    # shellcheck disable=SC2086
    start_scr $args
    settings_dialog
    width=$(xwininfo -id "${box:-0}" 2>/dev/null | sed -n 's/^ *Width: *//p')
    check "${args:-no argument}: the settings dialog, not the animation (width ${width:-none})" \
        test -n "$box" -a "${width:-1024}" -lt 600
    xdotool windowactivate --sync "${box:-0}" key Escape 2>/dev/null
    check "${args:-no argument}: Escape (Cancel) closes it, status 0" ended 5 0
done
check "Cancel kept nothing" eval "! wine reg query 'HKCU\\Software\\Tarnavel' >/dev/null 2>&1"
# The words typed; the strip, red to blue (no green), chosen with Browse… in the system's
# file dialog; OK.
convert -size 300x600 gradient:red-blue -type truecolor "BMP3:$work/red to blue.bmp"
strip=$(winepath -w "$work/red to blue.bmp")
start_scr /c
settings_dialog
xdotool windowactivate --sync "${box:-0}" 2>/dev/null
xdotool type --delay 30 "Tarnavel Shop"
xdotool key Tab Tab space
chooser=$(find_window 10 --onlyvisible --name '^The strip$')
check "Browse… opens the system's file dialog" test -n "$chooser"
xdotool windowactivate --sync "${chooser:-0}" 2>/dev/null
xdotool type --delay 20 "$strip"
xdotool key Return
sleep 0.5
xdotool windowactivate --sync "${box:-0}" 2>/dev/null
keep "$(shot "$work/dialog.png" && echo "$work/dialog.png")" settings-dialog.png
# From Browse…, Tab reaches OK.
xdotool key Tab Return
check "OK closes the dialog, status 0" ended 5 0
kept() { wine reg query 'HKCU\Software\Tarnavel' /v "$1" 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p'; }
check "and keeps the words under HKCU\\Software\\Tarnavel (Text: $(kept Text))" test "$(kept Text)" = "Tarnavel Shop"
check "and the strip chosen (Texture: $(kept Texture))" test "$(kept Texture)" = "$strip"
xdotool mousemove 512 300
start_scr /s
wait_window
shown_with() { drawn "$1" && banner_reads "$1" "$2"; }  # FILE WORDS
check "/s: the banner shows the words kept" shown_with "$work/kept.png" "Tarnavel Shop"
check "/s: through the strip kept, red to blue, no green" \
    test "$(convert "$work/kept.png" -crop 370x34+327+283 +repage -channel G -separate -format '%[fx:round(255*maxima)]' info:)" = 0
keep "$work/kept.png" scr-settings.png
xdotool key space
check "/s: a key ends it with 0" ended 5 0
start_scr /s --text "Other Words"
wait_window
check "/s --text: the command line wins over the settings" shown_with "$work/wins.png" "Other Words"
xdotool key space
check "/s --text: a key ends it with 0" ended 5 0
wine reg delete 'HKCU\Software\Tarnavel' /f >/dev/null 2>&1

# A lone tarnavel.scr (no texture.bmp beside it) draws what is wrong in its own window,
# white on black, until the saver's usual input; then status 1.
mkdir -p "$work/lone"
cp "$build/tarnavel.scr" "$work/lone/"
xdotool mousemove 512 300
(cd / && exec wine "$work/lone/tarnavel.scr" /s) >"$work/out" 2>"$work/err" &
program_pid=$!
wait_window
lone_drawn() {
    local read
    for _ in $(seq 50); do
        shot "$work/lone.png"
        read=$(convert "$work/lone.png" -colorspace gray -negate png:- | tesseract stdin stdout 2>/dev/null | tr '\n' ' ')
        [[ $read == *"File not found"* ]] && { echo "  read: $read"; return 0; }
        sleep 0.2
    done
    echo "  read: $read"
    return 1
}
check "/s, no texture.bmp: the line is drawn in the saver's window" lone_drawn
keep "$work/lone.png" scr-missing-strip.png
sleep 1
check "/s, no texture.bmp: it stays until the saver's input" kill -0 "$program_pid"
check "/s, no texture.bmp: no message box over it" \
    eval "[[ -z \$(xdotool search --onlyvisible --name '^Tarnavel\$' 2>/dev/null | sed -n 2p) ]]"
xdotool key space
check "/s, no texture.bmp: a key ends it with status 1" ended 5 1
start_scr /a
check "/a: nothing to do, status 0" ended 5 0

step "CPU with no 640x480 mode"
# The frame scaled to large screens of 24-bit desktops, which give no 640x480: a benchmark
# row for each, not a timed test. A server of its own, as large as the largest.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
xvfb_stop
XVFB_SCREEN=2560x1440x24
xvfb_start || exit 1
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
xrandr --newmode 1920x1080_60 148.5 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
xrandr --addmode screen 1920x1080_60
cpu_pair() {  # PID PID SECONDS: both processes' CPU shares over that time, in percent
    local a b a2 b2 hz
    if ! a=$(ticks "$1") || ! b=$(ticks "$2") || ! sleep "$3" || ! a2=$(ticks "$1") || ! b2=$(ticks "$2"); then
        echo "unmeasured: the program or the X server ended"
        return 1
    fi
    hz=$(getconf CLK_TCK)
    awk -v a=$((a2 - a)) -v b=$((b2 - b)) -v s="$3" -v hz="$hz" \
        'BEGIN { printf "%.1f %% (the X server %.1f %%)", 100 * a / hz / s, 100 * b / hz / s }'
}
for size in 1920x1080 2560x1440; do
    xrandr -s $size
    desktop=$size
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    start "$build"
    check "at $size: a visible window titled Tarnavel appears" wait_window
    # The banner where the frame scaled to the screen's height puts it, a little inside.
    banner_at=$(awk -v size="$size" -v fw="$frame_width" -v fh="$frame_height" -v bw="$banner_width" \
        -v bh="$banner_height" -v bx="$banner_x" -v by="$banner_y" 'BEGIN { split(size, d, "x")
        s = d[2] / fh; x = (d[1] - fw * s) / 2
        printf "%dx%d+%d+%d", bw * s - 6, bh * s - 6, x + bx * s + 3, by * s + 3 }')
    check "at $size: the banner is drawn where the scaled frame puts it" drawn "$work/big.png" "$banner_at"
    # Past the start and its first whole frames.
    sleep 2
    cpu=$(cpu_pair "$program_pid" "$XVFB_PID" 4)
    echo "cpu: tarnavel.exe scaled to $size: $cpu"
    check "at $size: its CPU share is measured" number "${cpu%% *}"
    xdotool mousemove 200 200 click 1
    check "at $size: a click ends it with 0, the mode as it was, nothing left" ended 10 0
done

echo "check_windows: $failed failed ($SECONDS s)"
[[ $failed -eq 0 ]]
