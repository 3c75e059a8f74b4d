#!/usr/bin/env bash
# Installs what is missing, checks the format of the sources and the scripts, builds, and runs
# every test (default and sanitizer builds), checks the install and the package, and builds
# with clang++ as well.
#
# --quick: the gates, the default build and its in-process tests only, for a developer between
# changes; it leaves out the clang, sanitizer, Windows, Debian-without-SDL and fuzzing builds,
# the scripts that run the built program (labels program, desktop, wayland), the soak runs,
# the package checks and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
case "${1:-}" in
  --quick) quick=true ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
. scripts/deps.sh
jobs=$(nproc)
if $quick; then
  tarnavel_install_deps "${TARNAVEL_PACKAGES[@]}" "${TARNAVEL_LINT_PACKAGES[@]}"
  ./scripts/lint.sh
  cmake --preset default
  cmake --build --preset default -j "$jobs"
  ctest --preset default -j "$jobs" -LE '^(program|desktop|wayland|soak)$'
  exit
fi
tarnavel_install_deps "${TARNAVEL_PACKAGES[@]}" "${TARNAVEL_TEST_PACKAGES[@]}"
./scripts/lint.sh

# Every tool the tests use is installed above, so a test that skips for want of one fails the
# run (ctest counts a skip as no failure). Skipped by design: a real clock's wrap (the core
# clock's test has it), the BMP corpus where it is not beside the checkout, and the real
# outputs when not root.
may_skip='[.]TheTickWrapsAtTwoToTheThirtySecond<'
[ -d ../shared/bmpsuite ] || may_skip+='|^BmpSuite[.]'
# Xorg with the dummy driver runs as root only.
[ "$(id -u)" -eq 0 ] || may_skip+='|^outputs_test$'
ctest_all() {  # ARGS...: ctest ARGS, failing on a test skipped
  local log status=0 skipped
  log=$(mktemp)
  ctest "$@" 2>&1 | tee "$log" || status=$?
  skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log" | grep -vE "$may_skip" || true)
  rm -f "$log"
  if [ -n "$skipped" ]; then
    echo "test.sh: skipped, which every run here must run: $(tr "\n" " " <<<"$skipped")" >&2
    return 1
  fi
  return "$status"
}

# clang++ must build everything without a warning; the tests run in the builds below.
cmake --preset clang
cmake --build --preset clang -j "$jobs"
# The logic on a Debian without SDL2 or X11 development files (root only: debootstrap).
[ "$(id -u)" -eq 0 ] && ./scripts/check_without_sdl.sh
# The Windows build: cross-built, its tests and the real program under Wine on Xvfb.
./scripts/check_windows.sh
# The strip decoder under libFuzzer for a minute.
./scripts/fuzz.sh 60
# The page: the WebAssembly build and its test in headless Chromium and Firefox ESR, skipped
# where emscripten or the browsers cannot be installed.
if tarnavel_install_deps "${TARNAVEL_WEB_PACKAGES[@]}"; then
  cmake --preset web
  cmake --build --preset web -j "$jobs"
  ctest_all --preset web
else
  echo "Skipped the web build and its test: emscripten or the browsers could not be installed."
fi
for preset in default sanitize; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest_all --preset "$preset" -j "$jobs"
  if [ "$preset" = default ]; then
    # What a person runs and installs: the README's run command with no display (it keeps
    # a capture and ends the program with a click), then the install and the package.
    env -u DISPLAY ./scripts/run.sh
    ./scripts/check_package.sh build/default
    # The benchmark table of the README (prints figures, asserts no timing).
    bench/callgrind.sh build/default
  fi
done
