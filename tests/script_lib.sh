# shellcheck shell=bash
# `work`, `program`, `texture` and `pid` are the sourcing script's; `status`, `pid` and
# `window` are set for it.
# shellcheck disable=SC2034,SC2154
# Shared by the test scripts (and the package check and the benchmarks); source after setting
# `work` to a temp dir. The frame's geometry and the tool and picture helpers are at the end.
#   check DESCRIPTION COMMAND...   run COMMAND, print ok/FAIL, count it in `passed` or `failed`
#   started+=(PID)                 a program the script started in the background
#   end_started                    end those (by PID: nothing else), for the EXIT trap
#                                  (which then waits for them, once the X server is stopped)
#   wait_end                       wait up to 5 s for $pid to end; sets status (124 if it
#                                  had to be killed). Not in a subshell: only this shell can
#                                  wait for its child
# On the X server DISPLAY names (xrandr, xwd, convert):
#   current_mode, mode_becomes MODE   the output's mode (e.g. 1920x1080); wait 5 s for MODE
#   add_mode                       give the 1920x1080 screen a real 640x480 mode; sets desktop
#   banner, moves_from DIGEST [COMMAND], animates   the banner's digest; wait 5 s for it (or for
#                                  COMMAND's digest) to change
#   holds_still                    the banner does not change for a second
#   gone WINDOW                    the server answers and WINDOW is not on it
# Anywhere:
#   ticks PID                      the processor ticks PID has had (fails once it has ended)
#   number VALUE                   VALUE is a number (not a tool's error text, not empty)
#   above VALUE LIMIT, below ...   VALUE is a number above (below) LIMIT
#   pixels_differ A B [GEOMETRY]   how many pixels differ (fails unless compare answers a number)
#   pictures_differ A B [GEOMETRY] some do
# On a picture of a 1280x720 output that shows the frame scaled 1.5 times (960x720 at 160,0):
#   picture_right FILE             the banner and the text where the scaled frame has them, bars
#                                  black
#   rate FILE                      the number the rate line shows (tesseract)
#   make_dir NAME                  prints a program directory of its own under `work`: the
#                                  program (`program`) and the strip (`texture`) beside it
#   start_program DIR              starts DIR's program (stderr to DIR/err) and waits for its
#                                  window; sets pid and window

# These scripts read the program's failures on its standard error (a file or a pipe), where
# it would also show them in a message box no one is there to close.
export TARNAVEL_NO_MESSAGE_BOX=1

# A sanitizer build of the program: libraries SDL brings in keep a little memory until
# the process ends (D-Bus), which is not the program's leak.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

passed=0 failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
    passed=$((passed + 1))
  else
    echo "FAIL: $what"
    failed=$((failed + 1))
  fi
}

started=()
end_started() {
  local p
  for p in "${started[@]}"; do kill -9 "$p" 2>/dev/null; done
}

wait_end() {
  status=0
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; wait "$pid" 2>/dev/null; status=124; return; fi
  wait "$pid" || status=$?
}

# The mode the screen's output shows now, e.g. 1920x1080.
current_mode() {
  xrandr --current | awk '/ connected/ { for (i = 3; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) {
    split($i, g, "+"); print g[1]; exit } }'
}
# Waits up to 5 s for the output to show mode $1.
mode_becomes() {
  local i
  for i in $(seq 50); do [ "$(current_mode)" = "$1" ] && return 0; sleep 0.1; done
  return 1
}
# The banner's digest. A grab made while the mode changes fails (BadMatch) and is taken again;
# when every try fails it prints nothing and fails, so that a failed grab never reads as a
# picture that moved, nor as one that held still.
banner() {
  local i shot
  for i in 1 2 3 4 5; do
    shot=$(xwd -root -silent 2>/dev/null | convert xwd:- -crop "$banner_geometry" +repage rgb:- 2>/dev/null |
      md5sum | cut -c1-32)
    [ "$shot" != d41d8cd98f00b204e9800998ecf8427e ] && { echo "$shot"; return 0; }  # the digest of nothing
    sleep 0.1
  done
  echo "  no picture of the banner could be taken" >&2
  return 1
}
moves_from() {  # DIGEST [COMMAND]: COMMAND (banner) gives the digest to compare
  local was=$1 digest=${2:-banner} now i
  [ -n "$was" ] || return 1
  for i in $(seq 50); do
    now=$("$digest") || return 1
    [ "$now" != "$was" ] && return 0
    sleep 0.1
  done
  return 1
}
animates() { moves_from "$(banner)"; }
# The banner stays the same for a second, every picture of it taken.
holds_still() {
  local was now i
  was=$(banner) || return 1
  for i in $(seq 10); do
    sleep 0.1
    now=$(banner) || return 1
    [ "$now" = "$was" ] || return 1
  done
}
# The X server answers and window $1 is not on it: a server that is gone shows no window either.
gone() { xwininfo -root >/dev/null 2>&1 && ! xwininfo -id "$1" >/dev/null 2>&1; }
# The processor ticks process $1 has had; fails once it has ended, so that a program that died
# never reads as one that idles.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null | grep .; }
# True when $1 is a number, for the checks that compare a tool's answer with awk (which
# takes error text, or nothing, for a string).
number() { awk -v v="$1" 'BEGIN { exit !(v ~ /^[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$/) }'; }
# Number $1 is above (below) $2.
above() { number "$1" && awk -v v="$1" -v limit="$2" 'BEGIN { exit !(v > limit) }'; }
below() { number "$1" && awk -v v="$1" -v limit="$2" 'BEGIN { exit !(v < limit) }'; }
# Prints how many pixels differ between pictures $1 and $2 (in geometry $3 of each when given).
# Compares files (ImageMagick's policy refuses /dev/fd) and fails, with compare's words, when
# its answer is not a number.
pixels_differ() {  # A B [GEOMETRY]
  local a=$1 b=$2 n
  if [ -n "${3-}" ]; then
    convert "$1" -crop "$3" +repage "$work/differ-a.png" && convert "$2" -crop "$3" +repage "$work/differ-b.png" ||
      return 1
    a=$work/differ-a.png b=$work/differ-b.png
  fi
  n=$(compare -metric AE "$a" "$b" null: 2>&1)
  number "$n" || { echo "  compare: $n" >&2; return 1; }
  echo "$n"
}
# Pictures $1 and $2 differ (in geometry $3).
pictures_differ() {
  local n
  n=$(pixels_differ "$@") || return 1
  echo "  $n pixels differ"
  awk -v n="$n" 'BEGIN { exit !(n > 0) }'
}

# Adds a 640x480 mode to the 1920x1080 screen, so that a real mode switch happens.
add_mode() {
  xrandr --newmode 640x480 25.18 640 656 752 800 480 490 492 525 -hsync -vsync
  xrandr --addmode screen 640x480
  desktop=$(current_mode)
}

lit() {  # FILE X Y W H (frame pixels): the share of lit pixels there
  lit_share "$1" "$(($4 * 3 / 2))x$(($5 * 3 / 2))+$((160 + $2 * 3 / 2))+$(($3 * 3 / 2))"
}
bars_black() {  # FILE: nothing lit left and right of the frame
  [ "$(convert "$1" -crop 160x720+0+0 +repage -format '%[fx:round(255*maxima)]' info:)" -eq 0 ] &&
    [ "$(convert "$1" -crop 160x720+1120+0 +repage -format '%[fx:round(255*maxima)]' info:)" -eq 0 ]
}
picture_right() {  # FILE: the banner and the text where the scaled frame has them, bars black
  local banner text
  banner=$(lit "$1" "${banner_box[@]}") text=$(lit "$1" 10 8 200 40)
  echo "  banner lit $banner, text lit $text"
  awk -v b="$banner" -v t="$text" 'BEGIN { exit !(b > 0.05 && b < 0.6 && t > 0.01) }' && bars_black "$1"
}
rate() {  # FILE: the number the rate line shows
  rate_of "$1" 7 -crop 320x30+170+10 +repage
}

make_dir() {
  local dir=$work/$1
  mkdir -p "$dir"
  cp "$program" "$dir/tarnavel"
  cp "$texture" "$dir/texture.bmp"
  chmod 755 "$dir"
  echo "$dir"
}

# find_window SECONDS XDOTOOL-SEARCH-ARGS...: prints the first window that matches, asking
# again until one does or SECONDS pass; empty if none. A search dies on an X error when a
# window goes while it walks the tree (another test's, say), so one search is not enough.
# Asked every half second, as xdotool's own --sync does, which the callers' timing assumes.
find_window() {
  local end=$((SECONDS + $1)) found
  shift
  while :; do
    found=$(xdotool search "$@" 2>/dev/null | head -n 1) || true
    if [ -n "$found" ] || [ "$SECONDS" -ge "$end" ]; then break; fi
    sleep 0.5
  done
  echo "$found"
}

start_program() {
  "$1/tarnavel" 2>"$1/err" &
  pid=$!
  started+=("$pid")
  window=$(find_window 20 --onlyvisible --pid "$pid")
  sleep 0.3
}

# ---- The frame's geometry -----------------------------------------------------------------
# Where the program draws on its 640x480 frame, as app/Form1.h has it (namespace geometry):
# the banner, 300x30 in the middle, and the top left corner that holds the rate line and the
# two credit lines. Plain NAME=NUMBER lines, which tests/web/web_test.py reads too.
frame_width=640
frame_height=480
banner_width=300
banner_height=30
banner_x=170
banner_y=225
lines_width=320
lines_height=64
# The same as ImageMagick takes them: a geometry, and a rectangle's corners (inclusive).
banner_geometry=${banner_width}x${banner_height}+${banner_x}+${banner_y}
banner_rect="$banner_x,$banner_y $((banner_x + banner_width - 1)),$((banner_y + banner_height - 1))"
lines_geometry=${lines_width}x${lines_height}+0+0
lines_rect="0,0 $((lines_width - 1)),$((lines_height - 1))"
# X Y W H, for the helpers that take a part of the frame so.
banner_box=("$banner_x" "$banner_y" "$banner_width" "$banner_height")

# ---- Tools and readings -------------------------------------------------------------------
#   require_tools [--fail] TOOL...   end the script unless every TOOL is on the PATH: skipped
#                                  (77), or with --fail failed (1), where the tool is the
#                                  check's own
#   rate_of FILE PSM CONVERT_ARG...  the number the rate line in FILE reads, through OCR: the
#                                  part CONVERT_ARG... cut out and enlarge, turned dark on
#                                  white, read by tesseract as page layout PSM (7: one line);
#                                  prints nothing when it reads none
#   rate_unscaled FILE             the same of a picture of the 640x480 frame as it is: its
#                                  top left corner made 4x larger
#   region_max FILE GEOMETRY       the largest channel value (0-255) in a region of FILE
#   max_outside FILE RECTANGLE...  the same in all of FILE with the rectangles painted black
#   lit_share FILE GEOMETRY        the share of the region's pixels that are not black
#   desktop_share FILE X           the share of the middle of the 1920x1080 output (or monitor)
#                                  at X,0 that shows the desktop's colour, #204080 (xsetroot)
require_tools() {
  local code=77 word=SKIP tool
  if [ "$1" = --fail ]; then code=1 word=FAIL; shift; fi
  for tool; do
    command -v "$tool" >/dev/null || { echo "$word: $tool is not installed"; exit "$code"; }
  done
}
rate_of() {
  local file=$1 psm=$2
  shift 2
  convert "$file" "$@" -negate png:- | tesseract stdin stdout --psm "$psm" 2>/dev/null |
    sed -n 's/.*Rate: *\([0-9][0-9]*\).*/\1/p' | head -n 1
}
rate_unscaled() {
  rate_of "$1" 3 -crop "$lines_geometry" +repage -resize 400%
}
lit_share() {
  convert "$1" -crop "$2" +repage -fill white +opaque black -format '%[fx:mean]' info:
}
desktop_share() {
  convert "$1" -crop "960x540+$(($2 + 480))+270" +repage -fill white -opaque '#204080' \
    -fill black +opaque white -format '%[fx:mean]' info:
}
region_max() {
  convert "$1" -crop "$2" +repage -format '%[fx:round(255*maxima)]' info:
}
max_outside() {
  local file=$1 draw=() r
  shift
  for r in "$@"; do draw+=(-draw "rectangle $r"); done
  convert "$file" -fill black "${draw[@]}" -format '%[fx:round(255*maxima)]' info:
}
