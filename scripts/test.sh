#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (default and sanitizer builds), checks
# the install and the package, and builds with clang++ as well.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
tarnavel_install_deps "${TARNAVEL_PACKAGES[@]}" "${TARNAVEL_TEST_PACKAGES[@]}"

jobs=$(nproc)
# clang++ must build everything without a warning; the tests run in the builds below.
cmake --preset clang
cmake --build --preset clang -j "$jobs"
# The logic on a Debian without SDL2 or X11 development files (root only: debootstrap).
[ "$(id -u)" -eq 0 ] && ./scripts/check_without_sdl.sh
# The Windows build: cross-built, its tests and the real program under Wine on Xvfb.
./scripts/check_windows.sh
# The strip decoder under libFuzzer for a minute.
./scripts/fuzz.sh 60
# The page: the WebAssembly build and its test in headless Chromium, skipped where emscripten
# or chromium cannot be installed.
if tarnavel_install_deps "${TARNAVEL_WEB_PACKAGES[@]}"; then
  cmake --preset web
  cmake --build --preset web -j "$jobs"
  ctest --preset web
else
  echo "Skipped the web build and its test: emscripten or chromium could not be installed."
fi
for preset in default sanitize; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
  if [ "$preset" = default ]; then
    # What a person runs and installs: the README's run command with no display (it keeps
    # a capture and ends the program with a click), then the install and the package.
    env -u DISPLAY ./scripts/run.sh
    ./scripts/check_package.sh build/default
    # The benchmark table of the README (prints figures, asserts no timing).
    bench/callgrind.sh build/default
  fi
done
