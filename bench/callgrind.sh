#!/usr/bin/env bash
# The benchmark figures in one table: instructions per call counted by callgrind (client
# requests around the measured calls, so only those count) and median times from Google
# Benchmark, for the frame pass (floor, SDL peer, ours and its stages), the SDL driver's
# present on each of its paths, and start-up to the first frame. Needs a build with the
# benchmarks (the default preset has them), valgrind, Xvfb and xdpyinfo.
#
# Usage: bench/callgrind.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/default}" && pwd)
bin=$build/bench
for f in pass_bench present_bench startup_headless startup_timer minimal_sdl \
  libfirst_frame_shim.so; do
  [ -e "$bin/$f" ] || { echo "callgrind.sh: $bin/$f is missing; build the benchmarks first" >&2; exit 1; }
done
[ -x "$build/tarnavel" ] || { echo "callgrind.sh: $build/tarnavel is missing" >&2; exit 1; }

# callgrind counts every byte of rep stosb / rep movsb as an instruction; with these glibc
# uses its vector loops, so memset and memcpy count like the code around them.
tunables=glibc.cpu.x86_rep_stosb_threshold=1000000000:glibc.cpu.x86_rep_movsb_threshold=1000000000
work=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts Xvfb with SCREEN on a free display and sets `display` to its name. Not called in a
# subshell, so the server is recorded for the cleanup.
. scripts/xvfb.sh
display=""
xvfb() {
  local outer=${DISPLAY-}
  XVFB_SCREEN=$1 xvfb_start || return 1
  servers+=("$XVFB_PID")
  display=$DISPLAY
  XVFB_PID=""
  # Each run names its display itself; leave the caller's as it was.
  if [ -n "$outer" ]; then export DISPLAY=$outer; else unset DISPLAY; fi
}

# The environment the next runs get (NAME=VALUE words), set around each group of rows.
run_env=()

# Runs a --count program under callgrind; prints "CASE INSTRUCTIONS_PER_CALL ALLOCS_PER_CALL".
counted() {
  local out=$work/$1
  shift
  mkdir -p "$out"
  env "${run_env[@]}" GLIBC_TUNABLES=$tunables valgrind --tool=callgrind --collect-atstart=no \
    --callgrind-out-file="$out/cg.%p" "$@" >"$out/stdout" 2>"$out/stderr" ||
    { echo "callgrind.sh: '$*' failed:" >&2; tail -5 "$out/stderr" >&2; return 1; }
  local f name calls total
  for f in "$out"/cg.*; do
    read -r name calls < <(sed -n 's/^desc: Trigger: Client Request: //p' "$f") || continue
    total=$(sed -n 's/^summary: //p' "$f")
    echo "$name $((total / calls)) $(awk -v n="$name" '$1 == "count" && $2 == n { print $4 }' "$out/stdout")"
  done
}

# Instructions of a whole run that ends at its first frame (FirstFrame.h).
to_first_frame() {
  local out=$work/$1
  shift
  mkdir -p "$out"
  env "${run_env[@]}" TARNAVEL_BENCH_FD=9 GLIBC_TUNABLES=$tunables valgrind --tool=callgrind \
    --callgrind-out-file="$out/cg.%p" "$@" 9>/dev/null >"$out/stdout" 2>"$out/stderr" ||
    { echo "callgrind.sh: '$*' failed:" >&2; tail -5 "$out/stderr" >&2; return 1; }
  # The process's own count; a child it forks reports its own as well.
  local pid
  pid=$(sed -n '1s/^==\([0-9]*\)==.*/\1/p' "$out/stderr")
  sed -n "s/^==$pid== Collected : //p" "$out/stderr"
}

# Google Benchmark medians of 5 repetitions: "CASE TIME UNIT".
timed() {
  env "${run_env[@]}" "$@" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.1 --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median"/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); print $1, $3, $5 }'
}

lookup() { awk -v k="$1" -v c="$2" '$1 == k { print $c; exit }' "$3"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
micro() { awk -v t="$1" -v u="$2" 'BEGIN { f = u == "ns" ? 1e-3 : u == "us" ? 1 : u == "ms" ? 1e3 : 1e6; printf "%.1f", t * f }'; }

echo "== Frame pass: instructions per pass (callgrind) and median time per pass"
counted pass "$bin/pass_bench" --count 100 >"$work/pass.cg"
timed "$bin/pass_bench" >"$work/pass.time"
floor=$(lookup floor 2 "$work/pass.cg")
peer=$(lookup peer/cached 2 "$work/pass.cg")
printf "%-26s %12s %8s %10s %12s %12s\n" case instructions "x floor" "peer/this" "time (us)" "allocs/pass"
for c in floor peer/rendered peer/cached ours/pass ours/pass+headless_copy ours/fill ours/strip \
  ours/overlay ours/text ours/flip; do
  n=$(lookup "$c" 2 "$work/pass.cg")
  printf "%-26s %12s %8s %10s %12s %12s\n" "$c" "$n" "$(ratio "$n" "$floor")" "$(ratio "$peer" "$n")" \
    "$(micro "$(lookup "$c" 2 "$work/pass.time")" "$(lookup "$c" 3 "$work/pass.time")")" \
    "$(lookup "$c" 3 "$work/pass.cg")"
done

echo
echo "== Present (SDL driver) per frame, next to a plain copy of the same 614400 bytes; then"
echo "   the program's own pass with its flip on that display, and the bytes of pixels each sends"
printf "%-30s %-15s %10s %9s %6s %10s %9s %6s %11s %9s %9s\n" display path present copy ratio \
  "time (us)" "copy (us)" allocs "pass+flip" "bytes/pr" "bytes/pass"
present_row() {  # LABEL TAG [--no-program] NAME=VALUE...
  local label=$1 tag=$2 program=()
  shift 2
  if [ "${1-}" = --no-program ]; then
    program=(--no-program)
    shift
  fi
  run_env=("$@")
  counted "present-$tag" "$bin/present_bench" --count 20 "${program[@]}" >"$work/$tag.cg"
  timed "$bin/present_bench" >"$work/$tag.time"
  local path p c
  path=$(sed -n 's/^present path: //p' "$work/present-$tag/stdout")
  p=$(lookup present 2 "$work/$tag.cg")
  c=$(lookup copy 2 "$work/$tag.cg")
  local out=$work/present-$tag/stdout
  printf "%-30s %-15s %10s %9s %6s %10s %9s %6s %11s %9s %9s\n" "$label" "$path" "$p" "$c" \
    "$(ratio "$p" "$c")" \
    "$(micro "$(lookup present 2 "$work/$tag.time")" "$(lookup present 3 "$work/$tag.time")")" \
    "$(micro "$(lookup copy 2 "$work/$tag.time")" "$(lookup copy 3 "$work/$tag.time")")" \
    "$(lookup present 3 "$work/$tag.cg")" "$(lookup pass+present 2 "$work/$tag.cg")" \
    "$(awk '$1 == "sent" && $2 == "present" { print $3 }' "$out")" \
    "$(awk '$1 == "sent" && $2 == "pass+present" { print $3 }' "$out")"
}
xvfb 640x480x16
d16=$display
xvfb 1280x1024x24
d24=$display
present_row "Xvfb 640x480x16" x16 DISPLAY="$d16"
# No display behind it: its presents, not the program's passes.
present_row "SDL dummy driver" dummy --no-program SDL_VIDEODRIVER=dummy
present_row "Xvfb 1280x1024x24 (scaled)" x24 DISPLAY="$d24"

echo
echo "== Start-up to the first frame shown"
printf "%-40s %14s %s\n" program instructions "exec to first frame"
shim=$bin/libfirst_frame_shim.so
startup_row() {
  local label=$1 tag=$2 binary=$3
  shift 3
  local n t
  run_env=("$@" LD_PRELOAD="$shim")
  n=$(to_first_frame "start-$tag" "$binary")
  run_env=("$@")
  t=$(env "$@" "$bin/startup_timer" 10 --preload "$shim" "$binary" | sed 's/^startup [^:]*: //')
  printf "%-40s %14s %s\n" "$label" "$n" "$t"
}
run_env=()
n=$(to_first_frame start-headless "$bin/startup_headless")
t=$("$bin/startup_timer" 10 "$bin/startup_headless" | sed 's/^startup [^:]*: //')
printf "%-40s %14s %s\n" "ours, headless" "$n" "$t"
startup_row "ours, real binary, Xvfb 16-bit" real "$build/tarnavel" DISPLAY="$d16"
startup_row "minimal SDL program, Xvfb 16-bit" minimal "$bin/minimal_sdl" DISPLAY="$d16"
startup_row "minimal SDL, framebuffer accel. off" minimal0 "$bin/minimal_sdl" DISPLAY="$d16" \
  SDL_FRAMEBUFFER_ACCELERATION=0

echo
echo "== Memory"
"$bin/startup_headless" 1000 | sed 's/^/headless program: /'
