#!/bin/bash
# Builds Tarvik and runs the demo: one request/reply exchange with a
# scripted reader on a pty.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target tarvik-demo >/dev/null
exec build/release/bin/tarvik-demo "$@"
