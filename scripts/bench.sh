#!/bin/bash
# Builds and runs the benchmarks in an optimised build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target tarvik-bench >/dev/null
exec build/release/bin/tarvik-bench "$@"
