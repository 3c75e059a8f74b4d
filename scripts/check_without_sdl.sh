#!/usr/bin/env bash
# Builds and tests the program's logic on a Debian without SDL2 or X11 development files: a
# minimal Debian made with debootstrap, holding only the compiler, CMake and the libraries
# the logic needs, with this checkout copied in. Needs root (debootstrap, chroot).
# Usage: scripts/check_without_sdl.sh [CHROOT_DIR]   (default build/chroot-nosdl)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath -m "${1:-build/chroot-nosdl}")
packages=build-essential,cmake,ninja-build,pkg-config,libfreetype-dev,libfontconfig-dev,libgtest-dev,libbenchmark-dev,valgrind,fonts-dejavu-core
if [ ! -x "$root/usr/bin/cmake" ]; then
  rm -rf "$root"
  debootstrap --variant=minbase --include="$packages" bookworm "$root" http://deb.debian.org/debian \
    >"$root.log" 2>&1 || { tail -20 "$root.log"; exit 1; }
fi
# What must not be there: otherwise a stray include would go unnoticed.
for absent in usr/include/SDL2 usr/include/X11/Xlib.h usr/lib/x86_64-linux-gnu/pkgconfig/sdl2.pc; do
  if [ -e "$root/$absent" ]; then
    echo "check_without_sdl: $absent is in the chroot" >&2
    exit 1
  fi
done
rm -rf "$root/src"
mkdir -p "$root/src/main"
git ls-files -z | xargs -0 cp --parents -t "$root/src/main"
# The BMP conformance corpus beside the checkout, where the tests look for it.
[ -d ../shared/bmpsuite ] && mkdir -p "$root/src/shared" && cp -r ../shared/bmpsuite "$root/src/shared/"
# The program finds its own directory through /proc.
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
trap 'umount "$root/proc" 2>/dev/null || true' EXIT
# shellcheck disable=SC2016 # expanded by the shell in the chroot
chroot "$root" /bin/sh -c '
  set -e
  cd /src/main
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNAVEL_WITH_SDL=OFF
  cmake --build build -j "$(nproc)"
  ctest --test-dir build -j "$(nproc)" -LE soak --output-on-failure
'
echo "check_without_sdl: the logic builds and passes without SDL2 and X11"
