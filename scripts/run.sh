#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. With no display to show it on,
# it runs the program on a virtual one of its own for a few seconds instead, keeps a
# screenshot and a short animated capture under build/default/capture/, and ends it with a
# mouse click, as a person would.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
tarnavel_install_deps "${TARNAVEL_PACKAGES[@]}"

cmake --preset default
cmake --build --preset default -j "$(nproc)"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec build/default/tarnavel
fi

echo "No display: running tarnavel on a virtual one (Xvfb 640x480x16)."
. scripts/xvfb.sh
out=build/default/capture
rm -rf "$out"
mkdir -p "$out"
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; xvfb_stop' EXIT
xvfb_start

build/default/tarnavel &
pid=$!
if ! xvfb_wait_window Tarnavel 10 "$pid"; then
  kill "$pid" 2>/dev/null && echo "tarnavel showed no window within 10 s" >&2
  status=0
  wait "$pid" || status=$?
  pid=""
  echo "tarnavel ended with status $status before it showed its window" >&2
  exit 1
fi
# Past the first second the rate line shows a number instead of "Checking".
sleep 2
xvfb_screenshot "$out/screenshot.png"
xvfb_capture "$out/frames" 12 80
convert -delay 8 -loop 0 "$out"/frames/frame*.xwd -layers Optimize "$out/capture.gif"
rm -rf "$out/frames"

status=0
xvfb_click_to_end "$pid" || status=$?
pid=""
if [ "$status" -ne 0 ]; then
  echo "tarnavel did not end cleanly on the click (status $status)" >&2
  exit 1
fi
echo "tarnavel ended on the click with status 0."
echo "Screenshot: $PWD/$out/screenshot.png"
echo "Animation:  $PWD/$out/capture.gif"
