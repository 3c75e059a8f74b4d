#!/usr/bin/env bash
# A start-up failure where no one reads standard error (a desktop's menu started the program)
# also shows in a message box titled "Tarnavel", once the desktop has its mode back; the
# program ends with status 1 when it is closed. On a terminal, as a hack, or with
# TARNAVEL_NO_MESSAGE_BOX set, the line goes to standard error alone and the program ends at
# once. Under Xvfb (1920x1080 with a 640x480 mode). Exit 77 when a tool is missing.
set -u
program=${1:?usage: message_box_test.sh PATH-TO-TARNAVEL}
texture=$(dirname "$program")/texture.bmp
. "$(dirname "$0")/../scripts/xvfb.sh"

work=$(mktemp -d)
chmod 755 "$work"
. "$(dirname "$0")/script_lib.sh"
trap 'end_started; xvfb_stop; wait 2>/dev/null; rm -rf "$work"' EXIT
require_tools Xvfb xdotool xrandr xwd convert tesseract script
XVFB_SCREEN=1920x1080x24 xvfb_start || exit 1
add_mode
dir=$(make_dir missing)
rm "$dir/texture.bmp"

# The box's window: titled Tarnavel, with no class (the program's own window has one), and
# reading as the line; sets box. xdotool's search does not see SDL's box by its name.
box=""
titled_tarnavel() {
  xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Tarnavel\":" && $3 == "()" { print $1 }'
}
box_shown() {  # SECS
  local i w read=""
  for ((i = 0; i < $1 * 10; i++)); do
    for w in $(titled_tarnavel); do
      read=$(xwd -silent -id "$w" 2>/dev/null | convert xwd:- -scale 200% -colorspace gray png:- |
        tesseract stdin stdout 2>/dev/null | tr '\n' ' ')
      case $read in *"found:"*) box=$w; echo "  read: $read"; return 0 ;; esac
    done
    sleep 0.1
  done
  echo "  read: $read"
  return 1
}

# --- stderr on a pipe ------------------------------------------------------------------
env -u TARNAVEL_NO_MESSAGE_BOX "$dir/tarnavel" 2> >(cat >"$work/pipe.err") &
pid=$!
started+=("$pid")
check "stderr on a pipe: a box titled Tarnavel shows the line" box_shown 10
check "stderr on a pipe: the program waits for it" kill -0 "$pid"
check "stderr on a pipe: the desktop has its mode back while it shows ($(current_mode))" \
  test "$(current_mode)" = "$desktop"
xdotool windowfocus --sync "$box" key Return 2>/dev/null
wait_end
check "stderr on a pipe: closed, the program ends with status 1 (got $status)" test "$status" -eq 1
sleep 0.2
check "stderr on a pipe: and the line went to stderr too ($(head -c 200 "$work/pipe.err"))" \
  test "$(grep -c 'File not found' "$work/pipe.err")" -eq 1 -a "$(wc -l <"$work/pipe.err")" -eq 1

# --- no box: each ends at once with the line on stderr ----------------------------------
ends_alone() {  # WHAT COMMAND...
  local what=$1 s=0
  shift
  timeout 10 "$@" >"$work/alone.out" 2>&1 || s=$?
  echo "  $what: status $s: $(head -c 200 "$work/alone.out")"
  [ "$s" -eq 1 ] && grep -q "error" "$work/alone.out" && [ -z "$(titled_tarnavel)" ]
}
# script(1) gives the program a terminal; its status is the program's.
check "stderr on a terminal: no box, status 1" \
  ends_alone terminal env -u TARNAVEL_NO_MESSAGE_BOX script -qec "'$dir/tarnavel'" /dev/null
check "TARNAVEL_NO_MESSAGE_BOX set: no box, status 1" ends_alone "variable set" "$dir/tarnavel"
check "a hack (a window that is not there): no box, status 1" \
  ends_alone hack env -u TARNAVEL_NO_MESSAGE_BOX "$dir/tarnavel" --window-id 0x7ffffff

echo "message_box_test: $failed failed"
[ "$failed" -eq 0 ]
