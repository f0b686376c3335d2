#!/bin/bash
# Builds one target of the optimised tree (build/release) after setting up
# the machine; prints the path of the program it built.
#   release-build.sh TARGET
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target "$1" >/dev/null
echo "$PWD/build/release/bin/$1"
