#!/usr/bin/env bash
# The program as an XScreenSaver hack. A real daemon on Xvfb (at 16 and 24 bits, a 1024x600
# screen with a 640x480 mode it could switch to) runs only the program, as `tarnavel --root`:
# after -activate the banner is on the screen within 2 s, animating, scaled to the screen
# between black bars; after -deactivate the program has ended with status 0 (within 1 s on an
# idle machine), said nothing, and the screen's mode never changed. Then the preview, on a server without MIT-SHM:
# started with --window-id on another program's 560x320 window (which selects the buttons, as
# the daemon does) it draws into it, keeps running while unmapped and draws again once mapped,
# places the picture anew when resized, ends with 0 on SIGTERM, and ends with 0 when the
# window is destroyed. Last,
# what goes wrong: a garbled XSCREENSAVER_WINDOW, a window that is not there, a lost server.
# The daemon refuses to run as root: as root it runs as nobody. Exit 77 when a tool is missing.
# Usage: xscreensaver_test.sh PROGRAM GIVEN_WINDOW
set -u
program=${1:?usage: xscreensaver_test.sh PROGRAM WINDOW_GIVER}
window_giver=${2:?usage: xscreensaver_test.sh PROGRAM WINDOW_GIVER}
work=$(mktemp -d)
chmod 755 "$work"
. "$(dirname "$0")/../scripts/xvfb.sh"
. "$(dirname "$0")/script_lib.sh"
trap 'end_started; xvfb_stop; wait 2>/dev/null; rm -rf "$work"' EXIT
require_tools Xvfb xscreensaver xscreensaver-command xrandr xwd convert xdotool setsid xmllint tesseract
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  require_tools setpriv
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# The program and its strip where the daemon's user can run them.
mkdir -m 755 "$work/program"
cp "$program" "$(dirname "$program")/texture.bmp" "$work/program/"
program=$work/program/$(basename "$program")

# The largest channel value (0-255) in a region of a picture, or in all of it outside the
# rectangles given ("x0,y0 x1,y1", painted black first).
# Where the frame's banner and text lines land in a W x H target, as geometry and as a
# rectangle a little larger (rounding at the edges); sets placed_banner, placed_banner_rect,
# placed_lines_rect.
placed_banner="" placed_banner_rect="" placed_lines_rect=""
placed() {  # W H
  IFS='|' read -r placed_banner placed_banner_rect placed_lines_rect < <(awk -v w="$1" -v h="$2" \
    -v fw="$frame_width" -v fh="$frame_height" -v lw="$lines_width" -v lh="$lines_height" \
    -v bx0="$banner_x" -v by0="$banner_y" -v bw0="$banner_width" -v bh0="$banner_height" 'BEGIN {
    s = w / fw < h / fh ? w / fw : h / fh
    x = int((w - int(fw * s)) / 2); y = int((h - int(fh * s)) / 2)
    bx = x + int(bx0 * s); by = y + int(by0 * s); bw = int(bw0 * s); bh = int(bh0 * s)
    printf "%dx%d+%d+%d|%d,%d %d,%d|%d,%d %d,%d\n", bw, bh, bx, by,
      bx - 1, by - 1, bx + bw + 1, by + bh + 1, x - 1, y - 1, x + int(lw * s) + 1, y + int(lh * s) + 1 }')
}
# Waits up to SECS for the banner to be lit in two pictures (xwd XWD_ARGS...) that differ
# there (it animates); the last picture is kept in FILE.
banner_animates() {  # FILE SECS XWD_ARGS...
  local file=$1 secs=$2 tries before="" now
  shift 2
  for ((tries = 0; tries < secs * 10; tries++)); do
    if xwd -silent "$@" 2>/dev/null | convert xwd:- "$file" 2>/dev/null &&
      [ "$(region_max "$file" "$placed_banner")" -gt 0 ]; then
      now=$(convert "$file" -crop "$placed_banner" +repage -format '%#' info:)
      [ -n "$before" ] && [ -n "$now" ] && [ "$now" != "$before" ] && return 0
      before=$now
    fi
    sleep 0.1
  done
  return 1
}
failure_drawn() {  # FILE XWD_ARGS...: within 3 s, white text that reads as a missing strip
  local file=$1 i read=""
  shift
  for i in $(seq 30); do
    if xwd -silent "$@" 2>/dev/null | convert xwd:- "$file" 2>/dev/null &&
      [ "$(convert "$file" -format '%[fx:round(255*maxima)]' info:)" -ge 250 ]; then
      read=$(convert "$file" -scale 300% -colorspace gray -negate png:- | tesseract stdin stdout 2>/dev/null | tr '\n' ' ')
      case $read in *"found:"*"beside the program"*) echo "  read: $read"; return 0 ;; esac
    fi
    sleep 0.1
  done
  echo "  read: $read"
  return 1
}
# Whether process $pid ends within SECS; says how long it took.
ends_within() {  # SECS
  local i t0
  t0=$(date +%s%N)
  for ((i = 0; i < $1 * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || { echo "  ended in $((($(date +%s%N) - t0) / 1000000)) ms"; return 0; }
    sleep 0.1
  done
  return 1
}

# --- The settings file xscreensaver-settings reads --------------------------------------
# Only the elements the settings tool knows; a text field for the words and a file chooser
# for the strip, each with the option the program reads; no frame rate box (it would do
# nothing: the rate line is part of the picture).
xml=$(dirname "$0")/../resources/tarnavel.xscreensaver.xml
xpath() { xmllint --xpath "$1" "$xml" 2>/dev/null; }
check "the settings file is well-formed XML" xmllint --noout "$xml"
known='self::screensaver or self::command or self::boolean or self::number or self::select
  or self::option or self::string or self::file or self::hgroup or self::vgroup
  or self::_description or self::xscreensaver-text or self::xscreensaver-image or self::video'
check "the settings file has only elements the settings tool knows" \
  test "$(xpath "count(//*[not($known)])")" = 0
check "the settings file runs the hack with --root" \
  test "$(xpath 'string(/screensaver[@name="tarnavel"]/command/@arg)')" = --root
check "the settings file has a text field for the words (--text %)" \
  test "$(xpath 'count(/screensaver/string[@id="text"][@arg="--text %"][@_label])')" = 1
check "the settings file has a file chooser for the strip (--texture %)" \
  test "$(xpath 'count(/screensaver/file[@id="texture"][@arg="--texture %"][@_label])')" = 1
check "the settings file offers no frame rate box" test "$(xpath 'count(//boolean)')" = 0

# --- Run by the daemon ----------------------------------------------------------------
# The hack the daemon runs: the program in a session of its own, so it hears the daemon's
# SIGTERM only once, passed on here, whether the daemon signals this shell or its group.
cat >"$work/hack.sh" <<EOF
#!/usr/bin/env bash
out=\$1
shift
setsid "$program" --root "\$@" 2>>"\$out/err" &
child=\$!
trap 'kill -TERM \$child; touch "\$out/term"' TERM
wait \$child
status=\$?
[ -e "\$out/term" ] && { wait \$child; status=\$?; }
echo \$status >"\$out/status"
EOF
chmod 755 "$work/hack.sh"

daemon_round() {  # DEPTH [NAME HACK_ARGS [failing]]: the hack's arguments as the settings tool writes them
  local depth=$1 name="$1 bits${2:+, $2}" home=$work/home-${2:-$1} out=$work/out-${2:-$1} mode shot=$work/screen-${2:-$1}.png i
  local hack_args=${3:-} failing=${4:-} want=0
  XVFB_SCREEN=1024x600x$depth xvfb_start || { echo "FAIL: no Xvfb at $depth bits"; failed=$((failed + 1)); return; }
  # A mode the program could switch to, were it to try.
  xrandr --newmode 640x480 25.18 640 656 752 800 480 490 492 525 -hsync -vsync 2>/dev/null
  xrandr --addmode screen 640x480 2>/dev/null
  mode=$(current_mode)
  mkdir -m 777 "$home" "$out"
  cat >"$home/.xscreensaver" <<EOF
mode: one
selected: 0
fade: False
unfade: False
lock: False
splash: False
timeout: 1:00:00
cycle: 0
programs: $work/hack.sh $out $hack_args \n
EOF
  chmod 644 "$home/.xscreensaver"
  (cd "$home" && exec "${as_user[@]}" env HOME="$home" xscreensaver --no-splash >"$out/daemon.log" 2>&1) &
  started+=($!)
  daemon=$!
  # The daemon takes commands once it has its windows.
  for i in $(seq 50); do
    env HOME="$home" "${as_user[@]}" xscreensaver-command -time >/dev/null 2>&1 && break
    sleep 0.1
  done
  env HOME="$home" "${as_user[@]}" xscreensaver-command -activate >/dev/null 2>&1
  placed 1024 600
  if [ -n "$failing" ]; then
    want=1
    check "$name: the line and what to do are on the screen within 3 s of -activate" \
      failure_drawn "$shot" -root
    sleep 1
    check "$name: the hack keeps showing it, no crash for the daemon to report" test ! -e "$out/status"
  else
    check "$name: the banner is on the screen within 2 s of -activate, animating" \
      banner_animates "$shot" 2 -root
    check "$name: the picture is scaled to the screen, black around it (brightest outside: $(max_outside "$shot" "$placed_banner_rect" "$placed_lines_rect"))" \
      test "$(max_outside "$shot" "$placed_banner_rect" "$placed_lines_rect")" -eq 0 -a "$(region_max "$shot" "$placed_banner")" -gt 0
    [ -n "$hack_args" ] && chosen_shown "$name" "$shot"
  fi
  check "$name: the screen keeps its mode while the hack runs ($(current_mode))" test "$(current_mode)" = "$mode"
  # The time is printed, not judged: a loaded machine (the sanitizer build beside other
  # tests) can hold the daemon itself past a second; 5 s only tells an end from a hang.
  local t0
  t0=$(date +%s%N)
  env HOME="$home" "${as_user[@]}" xscreensaver-command -deactivate >/dev/null 2>&1
  for i in $(seq 50); do [ -e "$out/status" ] && break; sleep 0.1; done
  echo "  $name: ended $((($(date +%s%N) - t0) / 1000000)) ms after -deactivate"
  check "$name: the program ended after -deactivate" test -e "$out/status"
  check "$name: with status $want (got $(cat "$out/status" 2>/dev/null))" test "$(cat "$out/status" 2>/dev/null)" = $want
  check "$name: the daemon sent SIGTERM" test -e "$out/term"
  if [ -n "$failing" ]; then
    check "$name: the line went to the daemon's log too ($(head -c 300 "$out/err" 2>/dev/null))" \
      test "$(grep -c 'File not found' "$out/err" 2>/dev/null)" -eq 1
  else
    check "$name: the program said nothing ($(head -c 300 "$out/err" 2>/dev/null))" test ! -s "$out/err"
  fi
  check "$name: the screen's mode is as it was ($(current_mode))" test "$(current_mode)" = "$mode"
  kill "$daemon" 2>/dev/null
  wait "$daemon" 2>/dev/null
  xvfb_stop
}
daemon_round 16
daemon_round 24
# The words and the strip chosen in the settings, passed as xscreensaver-settings writes
# them: the value in double quotes where it holds a space.
mkdir -m 755 "$work/my strips"
convert -size 300x600 gradient:red-blue -type truecolor "BMP3:$work/my strips/red to blue.bmp"
chmod 644 "$work/my strips/red to blue.bmp"
chosen_shown() {  # NAME SHOT
  local green words
  green=$(convert "$2" -crop "$placed_banner" +repage -channel G -separate -format '%[fx:round(255*maxima)]' info:)
  check "$1: the banner shows the chosen strip, red to blue with no green (green up to $green)" \
    test "$green" -eq 0 -a "$(region_max "$2" "$placed_banner")" -gt 0
  words=$(convert "$2" -crop "$placed_banner" +repage -colorspace gray -threshold 3% -negate \
    -bordercolor white -border 20 png:- | tesseract stdin stdout --psm 7 2>/dev/null | tr -d '\n')
  check "$1: the banner reads \"Tarnavel Shop\" (read: \"$words\")" test "$words" = "Tarnavel Shop"
}
daemon_round 24 chosen '--text "Tarnavel Shop" --texture "'"$work"'/my strips/red to blue.bmp"'
# A strip chosen that is not there: the daemon's own red box never comes up.
daemon_round 24 missing-strip '--texture "'"$work"'/my strips/gone.bmp"' failing

# --- The preview: another program's window, on a server without MIT-SHM -----------------
XVFB_SCREEN=1024x768x24 XVFB_ARGS="-extension MIT-SHM" xvfb_start || exit 1
coproc GIVEN { exec "$window_giver" 560 320; }
started+=("$GIVEN_PID")
read -r -t 10 window <&"${GIVEN[0]}"
"$program" --window-id "$window" 2>"$work/preview.err" &
pid=$!
started+=("$pid")
placed 560 320
shot=$work/preview.png
check "preview: the banner is in the 560x320 window, animating" banner_animates "$shot" 5 -id "$window"
check "preview: scaled to the window, black around it (brightest outside: $(max_outside "$shot" "$placed_banner_rect" "$placed_lines_rect"))" \
  test "$(max_outside "$shot" "$placed_banner_rect" "$placed_lines_rect")" -eq 0
xdotool windowunmap --sync "$window"
sleep 0.3
check "preview: unmapped, the program keeps running" kill -0 "$pid"
xdotool windowmap --sync "$window"
check "preview: mapped again, the picture is back" banner_animates "$shot" 2 -id "$window"
xdotool windowsize --sync "$window" 400 400
placed 400 400
check "preview: resized to 400x400, the picture is placed anew" banner_animates "$shot" 2 -id "$window"
check "preview: black around it at the new size (brightest outside: $(max_outside "$shot" "$placed_banner_rect" "$placed_lines_rect"))" \
  test "$(max_outside "$shot" "$placed_banner_rect" "$placed_lines_rect")" -eq 0
# SIGTERM alone, the window staying (the daemon's cycle; its unblank also takes the window).
kill -TERM "$pid"
check "preview: SIGTERM ends it, its window still there" ends_within 5
wait_end
check "preview: with status 0 (got $status)" test "$status" -eq 0
"$program" --window-id "$window" 2>>"$work/preview.err" &
pid=$!
started+=("$pid")
check "preview: started again in the same window, it draws" banner_animates "$shot" 5 -id "$window"
echo destroy >&"${GIVEN[1]}"
check "preview: the program ended at its window's destruction" ends_within 5
wait_end
check "preview: with status 0 (got $status)" test "$status" -eq 0
check "preview: and said nothing ($(head -c 300 "$work/preview.err"))" test ! -s "$work/preview.err"

# --- A missing strip in the hack's window: the line stays drawn there --------------------
# White on black, legible at a preview's size, until SIGTERM or the window goes; status 1,
# and the line on stderr too.
mkdir -m 755 "$work/lone"
cp "$program" "$work/lone/"
lone=$work/lone/$(basename "$program")
# One coproc at a time: the preview's window program ends with its input.
given_pid=$GIVEN_PID
eval "exec ${GIVEN[1]}>&-"
wait "$given_pid" 2>/dev/null
coproc SMALL { exec "$window_giver" 320 240; }
started+=("$SMALL_PID")
read -r -t 10 window <&"${SMALL[0]}"
"$lone" --window-id "$window" 2>"$work/lone.err" &
pid=$!
started+=("$pid")
check "missing strip: the 320x240 preview shows the line and what to do" failure_drawn "$work/lone.png" -id "$window"
sleep 1
check "missing strip: the hack keeps the window showing it" kill -0 "$pid"
kill -TERM "$pid"
check "missing strip: SIGTERM ends it" ends_within 5
wait_end
check "missing strip: with status 1 (got $status)" test "$status" -eq 1
check "missing strip: and the line on stderr ($(head -c 300 "$work/lone.err"))" \
  test "$(wc -l <"$work/lone.err")" -eq 1 -a "$(grep -c "File not found: $work/lone/texture.bmp" "$work/lone.err")" -eq 1
"$lone" --window-id "$window" 2>/dev/null &
pid=$!
started+=("$pid")
check "missing strip, again: drawn" failure_drawn "$work/lone.png" -id "$window"
echo destroy >&"${SMALL[1]}"
check "missing strip: the window's destruction ends it" ends_within 5
wait_end
check "missing strip: with status 1 (got $status)" test "$status" -eq 1

# --- What goes wrong: one line, status 1 ---------------------------------------------------
one_line_fails() {  # WHAT COMMAND...
  local what=$1 s=0
  shift
  timeout 10 "$@" >/dev/null 2>"$work/fail.err" || s=$?
  echo "$what: status $s, stderr: $(head -c 300 "$work/fail.err")"
  [ "$s" -eq 1 ] && [ "$(wc -l <"$work/fail.err")" -eq 1 ]
}
check "a garbled XSCREENSAVER_WINDOW: one line, status 1" \
  one_line_fails "XSCREENSAVER_WINDOW=0x12z" env XSCREENSAVER_WINDOW=0x12z "$program" --root
check "a window that is not there: one line, status 1" \
  one_line_fails "--window-id 0x7ffffff" "$program" --window-id 0x7ffffff
"$program" --root 2>"$work/lost.err" &
pid=$!
started+=("$pid")
sleep 1
xvfb_stop
wait_end
check "a lost server ends the hack with one line and status 1 (got $status: $(head -c 300 "$work/lost.err"))" \
  test "$status" -eq 1 -a "$(wc -l <"$work/lost.err")" -eq 1

echo "xscreensaver_test: $failed failed"
[ "$failed" -eq 0 ]
