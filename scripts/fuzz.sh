#!/usr/bin/env bash
# Builds the fuzz harnesses (fuzz/) with clang as libFuzzer programs under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each for the given time on its committed seeds. New
# inputs are kept in build/fuzz/corpus/<name>, findings (the input that broke a rule or
# tripped a sanitizer) in build/fuzz/findings/<name>/.
# Usage: scripts/fuzz.sh [seconds per harness, default 60] [harness name ...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh fuzz
seconds=${1:-60}
[ $# -gt 0 ] && shift
jobs=${POMARIA_JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOMARIA_FUZZ=ON \
  -DPOMARIA_SANITIZE=ON -DPOMARIA_TESTS=OFF -DPOMARIA_BENCH=OFF -DPOMARIA_HOST=OFF \
  -DPOMARIA_TOOLS=OFF >/dev/null
cmake --build build/fuzz -j"$jobs"

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do names+=("$(basename "$dir")"); done
fi
# Scratch files (settings, packs) go to memory where there is a memory file system.
[ -d /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for name in "${names[@]}"; do
  mkdir -p "build/fuzz/corpus/$name" "build/fuzz/findings/$name"
  echo "== $name for ${seconds}s"
  if ! "build/fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -artifact_prefix="build/fuzz/findings/$name/" -print_final_stats=1 \
      "build/fuzz/corpus/$name" "fuzz/corpus/$name"; then
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]} (see build/fuzz/findings/)"
  exit 1
fi
