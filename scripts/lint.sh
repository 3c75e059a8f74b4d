#!/usr/bin/env bash
# The gates that need no build: every C++ source formatted as .clang-format says (by
# clang-format-14, the release the format was set with), and every shell script passing
# ShellCheck, which reads sourced files from beside the script (.shellcheckrc).
set -euo pipefail
cd "$(dirname "$0")/.."
files() {  # PATTERN...: the project's files named so, outside the build directories
  local names=() p
  for p in "$@"; do names+=(-o -name "$p"); done
  find . \( -path ./build -o -path ./.git \) -prune -o -type f \( "${names[@]:1}" \) -print | sort
}
mapfile -t sources < <(files '*.cpp' '*.h')
clang-format-14 --dry-run --Werror "${sources[@]}"
mapfile -t scripts < <(files '*.sh' '*.sh.in')
shellcheck "${scripts[@]}" .ci/run
echo "lint: ${#sources[@]} C++ sources formatted, ${#scripts[@]} scripts and .ci/run clean"
