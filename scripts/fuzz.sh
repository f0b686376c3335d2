#!/bin/bash
# Builds the fuzzers with clang and runs each for SECONDS (default 60), all
# at once. The test command runs them briefly; longer runs are for hunting.
# Fails when a fuzzer finds a crash (its input is kept in build/fuzz).
# The inputs of fuzz/regressions/<fuzzer>, earlier finds, are replayed as
# part of each fuzzer's corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
fuzzers=(reply_fuzzer server_frame_fuzzer frame_assembler_fuzzer)
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_BUILD_FUZZERS=ON \
  -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_TOOLS=OFF -DTARVIK_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${fuzzers[@]}" >/dev/null
pids=()
for fuzzer in "${fuzzers[@]}"; do
  mkdir -p "build/fuzz/corpus/$fuzzer" "build/fuzz/crashes/$fuzzer"
  seeds=()
  [ -d "fuzz/regressions/$fuzzer" ] && seeds=("fuzz/regressions/$fuzzer")
  build/fuzz/bin/$fuzzer -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/crashes/$fuzzer/" "build/fuzz/corpus/$fuzzer" "${seeds[@]}" \
    >"build/fuzz/$fuzzer.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!fuzzers[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz: ${fuzzers[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/${fuzzers[$i]}.log" | grep -o '[0-9]*$') runs, nothing found"
  else
    echo "fuzz: ${fuzzers[$i]} failed:" >&2
    tail -40 "build/fuzz/${fuzzers[$i]}.log" >&2
    status=1
  fi
done
exit $status
