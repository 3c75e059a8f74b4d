#!/usr/bin/env bash
# Builds the BMP fuzz target (clang, ASan + UBSan) and runs it for a bounded time.
#   scripts/fuzz.sh [seconds]      (default 60)
# Seeds: the BMP conformance corpus beside the checkout, where present, and the
# program's own strip. New inputs collect in build/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTARNAVEL_FUZZ=ON -DTARNAVEL_TESTS=OFF -DTARNAVEL_BENCH=OFF >/dev/null
cmake --build build/fuzz --target bmp_fuzz texture

corpus=build/fuzz/corpus
mkdir -p "$corpus"
cp build/fuzz/texture.bmp "$corpus/texture.bmp"
seeds=()
for d in ../shared/bmpsuite/g ../shared/bmpsuite/q ../shared/bmpsuite/b; do
  [ -d "$d" ] && seeds+=("$d")
done
build/fuzz/fuzz/bmp_fuzz "$corpus" "${seeds[@]}" -max_total_time="$seconds" \
  -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix=build/fuzz/
