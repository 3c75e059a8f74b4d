#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (default and sanitizer builds).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
tarnavel_install_deps

jobs=$(nproc)
for preset in default sanitize; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
