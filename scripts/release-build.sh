#!/bin/bash
# Builds targets of the optimised tree (build/release) after setting up the
# machine; prints the folder of the programs it built.
#   release-build.sh TARGET...
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target "$@" >/dev/null
echo "$PWD/build/release/bin"
