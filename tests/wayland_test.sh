#!/usr/bin/env bash
# The built program as a native Wayland client of weston (nested in Xvfb): the banner shows
# and animates, goes on after another client had the focus (and it was switched back to), a
# click and SIGTERM end it with status 0 and nothing on stderr, only what changed is damaged;
# at output scale 2 the picture is drawn in device pixels, every frame pixel a sharp 2x2 block;
# on two outputs the picture covers the first before and after a return, the pointer on the
# other, which it leaves as it was; a compositor with no seat gives one line and status 1. Exit
# 77 (skipped) when a tool is missing.
set -u
program=${1:?usage: wayland_test.sh PATH-TO-TARNAVEL}
. "$(dirname "$0")/../scripts/weston.sh"

work=$(mktemp -d)
program_pid=
other_pid=
cleanup() {
  [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  weston_stop
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/script_lib.sh"
require_tools weston Xvfb xdotool xwd xwininfo convert compare tesseract
# A sanitizer build: SDL's Wayland driver keeps a few blocks of its own to the end (made in
# SDL_InitSubSystem and SDL_CreateWindow, some by libraries it has unloaded by then); whole
# stacks reach SDL's frames, where the suppression finds them.
echo 'leak:libSDL2-2.0.so' >>"$work/lsan.supp"
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# Where the program draws on its 640x480 frame, in the output's device pixels.
crop() {  # FILE X Y W H (frame pixels) -> stdout: that part of FILE
  local s=$WL_SCALE
  convert "$1" -crop "$(($4 * s))x$(($5 * s))+$(($2 * s))+$(($3 * s))" +repage "${@:6}"
}
# Prints nothing and fails when the picture cannot be taken: a failed grab is no move.
banner_digest() {
  weston_shot "$work/now.png" && crop "$work/now.png" "${banner_box[@]}" "$work/now.rgb" &&
    md5sum <"$work/now.rgb" | cut -c1-32
}
outside() {  # FILE: the brightest channel outside the banner and the text
  local s=$WL_SCALE
  convert "$1" -fill black \
    -draw "rectangle $((banner_x * s)),$((banner_y * s)) $(((banner_x + banner_width) * s - 1)),$(((banner_y + banner_height) * s - 1))" \
    -draw "rectangle 0,0 $((lines_width * s - 1)),$((lines_height * s - 1))" -format '%[fx:round(255*maxima)]' info:
}
# Starts the program; true once its black screen is up with the banner and the text on it.
start_on_weston() {
  weston_park_pointer
  weston_env
  "${WL_ENV[@]}" "$program" 2>"$work/program.err" &
  program_pid=$!
  for _ in $(seq 100); do
    if weston_shot "$work/shot.png" 2>/dev/null && [ "$(outside "$work/shot.png")" -eq 0 ] &&
      [ "$(crop "$work/shot.png" "${banner_box[@]}" -format '%[fx:round(255*maxima)]' info:)" -gt 0 ] &&
      [ "$(crop "$work/shot.png" 0 0 "$lines_width" "$lines_height" -format '%[fx:round(255*maxima)]' info:)" -gt 0 ]; then
      return 0
    fi
    kill -0 "$program_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
ended_with() {  # STATUS: the program ends within 5 s with STATUS and said nothing
  local status
  for _ in $(seq 50); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$program_pid" 2>/dev/null; then
    echo "  still running after 5 s"
    return 1
  fi
  wait "$program_pid"
  status=$?
  program_pid=
  echo "  status $status, stderr: $(head -c 300 "$work/program.err")"
  [ "$status" -eq "$1" ] && [ ! -s "$work/program.err" ]
}
# The picture's pixels come in uniform SCALE x SCALE blocks: sampled once a block and blown
# up again it is the same picture. A compositor's own upscale would blur the edges. The
# pointer's corner is left out: weston draws its cursor at its own scale.
sharp() {  # FILE X Y W H
  crop "$1" "$2" "$3" "$4" "$5" "$work/part.png"
  local pct=$((100 / WL_SCALE)) differ
  convert "$work/part.png" -sample "$pct%" -sample "$((WL_SCALE * 100))%" "$work/blocks.png"
  differ=$(pixels_differ "$work/part.png" "$work/blocks.png") || return 1
  echo "  $differ pixels off the ${WL_SCALE}x$WL_SCALE blocks"
  [ "$differ" = 0 ]
}

# Output N below weston's panel (its clock moves) as it was before the program came; weston
# redraws it a level off here and there once another output has a full-screen surface.
as_before() {  # N
  local differ geometry=$((640 * WL_SCALE))x$((440 * WL_SCALE))+0+$((40 * WL_SCALE))
  weston_shot "$work/output-$1.png" "$1" || return 1
  differ=$(compare -metric AE -fuzz 2% "$work/output-$1.png[$geometry]" "$work/before-$1.png[$geometry]" null: 2>&1)
  echo "  ${differ} pixels of output $1 changed"
  [ "$differ" = 0 ]
}
# Away and back: another client takes the focus on the last output, where the pointer is, and
# the program leaves full screen; once it goes, switched back to (weston's Super+Tab), the
# program animates again over a whole picture on the output it had, the others as they were.
away_and_back() {  # NAME
  local n
  weston_park_pointer "$WL_OUTPUTS"
  "${WL_ENV[@]}" weston-terminal --shell=/bin/cat >/dev/null 2>&1 &
  other_pid=$!
  for _ in $(seq 50); do
    weston_shot "$work/away.png" && [ "$(outside "$work/away.png")" -gt 0 ] && break
    sleep 0.1
  done
  check "$1: away, its output shows more than the picture" test "$(outside "$work/away.png")" -gt 0
  kill "$other_pid"
  wait "$other_pid" 2>/dev/null
  other_pid=
  # weston gives the focus to no window when the focused one goes; the switcher does.
  DISPLAY=$WL_XDISPLAY xdotool keydown super key Tab keyup super
  # weston keeps its panel over the program until the program has the focus again.
  for _ in $(seq 50); do
    weston_shot "$work/back.png" && [ "$(outside "$work/back.png")" -eq 0 ] && break
    sleep 0.1
  done
  check "$1: with the focus back the picture is whole again on its output" \
    test "$(outside "$work/back.png")" -eq 0
  check "$1: and it animates again" moves_from "$(banner_digest)" banner_digest
  for ((n = 2; n <= WL_OUTPUTS; n++)); do
    check "$1: output $n as it was" as_before "$n"
  done
}

# One row a set-up: output scale, outputs.
for row in "1 1" "2 1" "1 2"; do
  read -r scale outputs <<<"$row"
  name="scale $scale"
  [ "$outputs" -gt 1 ] && name="$outputs outputs"
  echo "--- $name"
  weston_start "$scale" pixman "$outputs" || exit 1
  for ((n = 2; n <= outputs; n++)); do weston_shot "$work/before-$n.png" "$n"; done
  check "$name: the banner and the text show on the first output" start_on_weston
  if [ "$outputs" -gt 1 ]; then
    for ((n = 2; n <= outputs; n++)); do check "$name: output $n as it was" as_before "$n"; done
    away_and_back "$name"
    weston_click
    check "$name: a click ends it with 0, stderr empty" ended_with 0
    weston_stop
    continue
  fi
  lit=$(crop "$work/shot.png" "${banner_box[@]}" -fill white +opaque black -format '%[fx:mean]' info:)
  check "$name: the strip shows through part of the banner only (lit $lit)" \
    awk -v f="$lit" 'BEGIN { exit !(f > 0.05 && f < 0.6) }'
  check "$name: the banner animates" moves_from "$(banner_digest)" banner_digest
  # Paced by the compositor's frame callbacks, at weston's refresh (60 Hz, some frames late).
  sleep 2
  weston_shot "$work/rate.png"
  rate=$(weston_rate "$work/rate.png")
  check "$name: the rate line reads between 30 and 65 (${rate:-nothing})" \
    test "${rate:-0}" -ge 30 -a "${rate:-0}" -le 65
  if [ "$scale" -gt 1 ]; then
    weston_shot "$work/sharp.png"
    check "$name: the banner is sharp" sharp "$work/sharp.png" "${banner_box[@]}"
    check "$name: the text is sharp" sharp "$work/sharp.png" 24 0 $((lines_width - 24)) "$lines_height"
  fi
  weston_click
  check "$name: a click ends it with 0, stderr empty" ended_with 0
  if [ "$scale" -eq 1 ]; then
    check "$name: started again" start_on_weston
    away_and_back "$name"
    kill -TERM "$program_pid"
    check "$name: SIGTERM ends it with 0, stderr empty" ended_with 0
    # What reaches the compositor (libwayland's protocol log): the first picture damaged
    # whole, after it only what changed (the banner, the rate line), a frame callback asked
    # for with each frame; the backdrop under it committed once.
    weston_env
    WAYLAND_DEBUG=1 "${WL_ENV[@]}" "$program" 2>"$work/protocol.log" &
    program_pid=$!
    # Some 40 damaged frames, however slowly a loaded machine or a sanitizer build starts it;
    # at most 10 s.
    for _ in $(seq 100); do
      [ "$(grep -c -- '-> wl_surface@[0-9]*\.damage_buffer(' "$work/protocol.log")" -ge 40 ] && break
      sleep 0.1
    done
    kill -TERM "$program_pid"
    wait "$program_pid"
    program_pid=
    # One line a commit that damaged anything: the surface, whether it asked for a frame
    # callback, the area it damaged in device pixels. Damage waits on its surface until that
    # one commits.
    awk '/-> wl_surface@[0-9]+\.(damage_buffer|frame|commit)\(/ {
           s = $0; sub(/.*-> wl_surface@/, "", s); sub(/\..*/, "", s)
           if ($0 ~ /frame\(/) asked[s] = 1
           if ($0 ~ /damage_buffer\(/) {
             v = $0; gsub(/.*damage_buffer\(|\).*/, "", v); split(v, n, ", "); area[s] += n[3] * n[4] }
           if ($0 ~ /commit\(/) { if (area[s]) print s, asked[s] + 0, area[s]; area[s] = 0; asked[s] = 0 }
         }' "$work/protocol.log" >"$work/damage.txt"
    echo "  $(wc -l <"$work/damage.txt") damaged commits (surface, callback asked, area): $(head -n 5 "$work/damage.txt" | tr '\n' ' ')..."
    # shellcheck disable=SC2016 # awk's fields
    check "the first frame is damaged whole, with a frame callback" \
      awk 'NR == 1 { whole = $2 == 1 && $3 == 307200 } END { exit !whole }' "$work/damage.txt"
    # SDL's own surface (the backdrop) is left out: SDL damages it whole at its own pace.
    # shellcheck disable=SC2016 # awk's fields
    check "later frames only where they changed, each asking for a frame callback" \
      awk 'NR == 1 { frames = $1 } NR > 1 && $1 == frames { n++; if ($2 != 1 || $3 > 307200 / 10) bad++ }
        END { exit !(n >= 20 && !bad) }' "$work/damage.txt"
    # The frames' surface is opaque, so the compositor draws nothing beneath it (SDL's
    # surface); that one is committed only for the backdrop, never with each frame.
    frames=$(awk 'NR == 1 { print $1 }' "$work/damage.txt")
    check "the frames' surface is opaque" \
      grep -q -- "-> wl_surface@$frames\.set_opaque_region(wl_region@" "$work/protocol.log"
    # shellcheck disable=SC2016 # awk's fields
    check "SDL's surface is not committed with the frames" \
      awk -v f="$frames" '$1 != f { n++ } END { print "  " n + 0 " damaged commits of other surfaces"; exit !(n <= 3) }' \
      "$work/damage.txt"
    # The compositor goes away under the program: one line and 1, as when an X server does.
    check "started again for the compositor's end" start_on_weston
    kill -KILL "$WESTON_PID"
    wait "$WESTON_PID" 2>/dev/null
    WESTON_PID=
    for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$program_pid" 2>/dev/null; then kill -KILL "$program_pid"; fi
    wait "$program_pid"
    status=$?
    program_pid=
    echo "  compositor gone: status $status, stderr: $(head -c 300 "$work/program.err")"
    check "the compositor gone: status 1 and one line that says so" \
      test "$status" -eq 1 -a "$(cat "$work/program.err")" = "Tarnavel: error: the display connection was lost"
    weston_start_seatless || exit 1
    weston_env "$WL_SOCKET-seatless"
    "${WL_ENV[@]}" "$program" 2>"$work/seatless.err"
    status=$?
    echo "  no seat: status $status, stderr: $(head -c 300 "$work/seatless.err")"
    check "a compositor without a seat: status 1" test "$status" -eq 1
    check "  and one line that says so" \
      test "$(wc -l <"$work/seatless.err")" -eq 1 -a "$(grep -c 'no seat' "$work/seatless.err")" -eq 1
  fi
  weston_stop
done
echo "wayland_test: $failed failed"
[ "$failed" -eq 0 ]
