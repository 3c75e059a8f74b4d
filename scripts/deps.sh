# shellcheck shell=bash
# The lists are read by the scripts that source this.
# shellcheck disable=SC2034
# Installs the Debian packages the build and the tests need, if any are missing.
# Sourced by run.sh (the build and a virtual screen) and test.sh (the tests' tools too).
TARNAVEL_PACKAGES=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  libsdl2-dev libsdl2-ttf-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libxrandr-dev libxext-dev libwayland-dev libgtest-dev libbenchmark-dev valgrind
  xvfb xdotool x11-apps x11-utils imagemagick
)
# What the tests use beyond that: clang for the warnings build and the fuzzer, window
# managers (openbox, i3, mutter, herbstluftwm, jwm, xfwm4, awesome) and compositors (weston,
# sway, mutter's) with Xwayland, X clients and xauth (for a server that asks for a cookie), the
# XScreenSaver daemon, OCR, D-Bus's autolaunch (which the program must not set off), Xorg
# with its dummy driver (two real outputs), the package checkers, a minimal Debian, and the
# Windows cross build with Wine.
# The gates of the test command: clang-format-14 pinned, so a newer release does not move
# what counts as formatted, and shellcheck.
TARNAVEL_LINT_PACKAGES=(clang-format-14 shellcheck)
TARNAVEL_TEST_PACKAGES=(
  "${TARNAVEL_LINT_PACKAGES[@]}" clang x11-xserver-utils xauth tesseract-ocr openbox wmctrl xterm weston dbus-x11
  i3-wm mutter herbstluftwm jwm xfwm4 awesome sway grim xwayland xserver-xorg-core
  xserver-xorg-video-dummy
  desktop-file-utils file lintian appstream man-db debootstrap
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 googletest unzip xscreensaver xscreensaver-data
  libxml2-utils
)

# The page in a browser (the web preset and its test): Debian's emscripten, headless Chromium
# and Firefox ESR, and the websocket client the test speaks to both with (DevTools, WebDriver
# BiDi).
TARNAVEL_WEB_PACKAGES=(emscripten chromium firefox-esr python3-websocket)

# Only bench/desktop_cpu.sh needs these: another X client to take the focus, and a Wayland
# compositor.
TARNAVEL_BENCH_PACKAGES=(xterm weston)

# Installs those of the packages named that are missing.
tarnavel_install_deps() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
