#!/bin/bash
# Builds the fuzzers with clang and runs each for SECONDS (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_BUILD_FUZZERS=ON \
  -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_TOOLS=OFF -DTARVIK_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target reply_fuzzer server_frame_fuzzer >/dev/null
for fuzzer in reply_fuzzer server_frame_fuzzer; do
  mkdir -p "build/fuzz/corpus/$fuzzer"
  build/fuzz/bin/$fuzzer -max_total_time="$seconds" -max_len=8192 "build/fuzz/corpus/$fuzzer"
done
