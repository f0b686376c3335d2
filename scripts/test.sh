#!/bin/bash
# Builds Tarvik for Linux x86-64 (with AddressSanitizer and UBSan) and as the
# 32-bit Windows Tarvik.dll, and runs the whole test suite on both: natively,
# and under Wine in a prefix inside the build tree; the threaded tests also
# run under ThreadSanitizer, and the fuzzers run for 30 seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZE=ON >/dev/null
cmake --build build/linux -j "$jobs"
ctest --test-dir build/linux --output-on-failure -j "$jobs"

# The fuzzers, briefly: a crash they find fails the run.
scripts/fuzz.sh "${TARVIK_FUZZ_SECONDS:-30}"

# The threaded parts (server mode, network readers) once more under
# ThreadSanitizer. Name lookups are left out: glibc's asynchronous resolver
# starts threads of its own that ThreadSanitizer cannot follow.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_TSAN=ON \
  -DTARVIK_BUILD_TOOLS=OFF -DTARVIK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target tarvik_unit_tests tarvik_sdk_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/bin/tarvik_unit_tests --gtest_brief=1 \
  --gtest_filter='Server.*:ReplyQueue.*:Network.*:-Network.HostNames*'
TSAN_OPTIONS=halt_on_error=1 LD_LIBRARY_PATH=build/tsan/substitute-sdk build/tsan/bin/tarvik_sdk_tests \
  --gtest_brief=1 --gtest_filter='ServerIdentification.*:SdkBinding.*'

cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/win32 -j "$jobs"
ctest --test-dir build/win32 --output-on-failure
