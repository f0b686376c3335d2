#!/bin/bash
# Builds targets of the optimised tree (build/release) after setting up the
# machine; prints the folder of the programs it built:
#   release-build.sh TARGET...
# Or builds a tree the way a distribution does and makes its packages: for
# Linux Release for /usr with dpkg-buildflags' flags, giving the .debs; for
# Windows (BITS 32 or 64) Release with the mingw toolchain, giving the ZIP.
# cpack writes them to BUILD_DIR/packages; prints their paths:
#   release-build.sh --packages BUILD_DIR [--windows BITS]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != --packages ]; then
  scripts/setup.sh
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_TESTS=OFF >/dev/null
  cmake --build build/release -j "$(nproc)" --target "$@" >/dev/null
  echo "$PWD/build/release/bin"
  exit 0
fi
build=$2
options=(-DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_BENCHMARKS=OFF)
if [ "${3:-}" = --windows ]; then
  options+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw$4.cmake")
else
  options+=(-DCMAKE_INSTALL_PREFIX=/usr)
  eval "$(dpkg-buildflags --export=sh)"
fi
mkdir -p "$build"
log=$build/release-build.log
jobs=$(nproc)
{ cmake -S . -B "$build" "${options[@]}" && cmake --build "$build" -j "$((jobs < 8 ? jobs : 8))"; } >"$log" 2>&1 ||
  { cat "$log"; exit 1; }
out=$(cd "$build" && pwd)/packages
(cd "$build" && cpack -B "$out" >/dev/null 2>&1) || (cd "$build" && cpack -B "$out")
find "$out" -maxdepth 1 \( -name '*.deb' -o -name '*.zip' \) | sort
