#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
tarnavel_install_deps

cmake --preset default
cmake --build --preset default -j "$(nproc)"
exec build/default/tarnavel
