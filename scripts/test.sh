#!/bin/bash
# Builds Tarvik for Linux x86-64 (with AddressSanitizer and UBSan) and as the
# 32- and 64-bit Windows Tarvik.dll, and runs the whole test suite on all
# three: natively, and under Wine in a prefix inside each build tree; the
# threaded tests also run under ThreadSanitizer, and the fuzzers run for 30
# seconds each; the site service's tests (its crash tests into SQLite and a
# throw-away PostgreSQL, its page in headless Chromium) have a stage of their
# own. The optimised tree is installed and packaged, host programs are built
# against the installed package, and the demo runs to its end; the Windows
# trees are packaged as ZIPs.
#
#   scripts/test.sh            every stage, in this order
#   scripts/test.sh STAGE...   only these: linux service fuzz tsan package wine32 wine64
# Each stage's time is printed as it ends, and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
all=(linux service fuzz tsan package wine32 wine64)

linux_tree() {
  cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZE=ON >/dev/null
  cmake --build build/linux -j "$jobs" "$@"
}

stage_linux() {
  linux_tree
  ctest --test-dir build/linux --output-on-failure -j "$jobs" -LE service
}

# The site service: its unit tests, the supervisor's care of its workers, the
# crash tests into SQLite and a throw-away PostgreSQL, the API and the page.
stage_service() {
  linux_tree
  ctest --test-dir build/linux --output-on-failure -j "$jobs" -L service
}

# The fuzzers, briefly: a crash they find fails the run.
stage_fuzz() { scripts/fuzz.sh "${TARVIK_FUZZ_SECONDS:-30}"; }

# The threaded parts once more under ThreadSanitizer: the tests labelled
# "threads" (tests/CMakeLists.txt says which).
stage_tsan() {
  cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_TSAN=ON \
    -DTARVIK_BUILD_TOOLS=OFF -DTARVIK_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build build/tsan -j "$jobs" --target tarvik_unit_tests tarvik_sdk_tests
  ctest --test-dir build/tsan -L threads --output-on-failure
}

# The package: installed, found through CMake and pkg-config, made as .deb.
stage_package() {
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_TESTS=OFF >/dev/null
  cmake --build build/release -j "$jobs"
  tests/tools/installed_package.sh build/release
  # A process exit after the host unloaded the library while an idle search
  # thread still holds it, without the sanitizer (which keeps unloaded code
  # mapped, and so hides a destructor running in code already unmapped).
  g++ -O1 -std=c++17 -o build/release/lifecycle_host tests/hosts/lifecycle_host.cpp -ldl -pthread
  LD_LIBRARY_PATH=build/release/substitute-sdk build/release/lifecycle_host "$PWD/build/release/bin/libtarvik.so.0" \
    exit-unloaded 0
  # The Python, C# and Pascal bindings against the reader emulator.
  tests/tools/bindings.sh build/release
  # The reference manual builds without a warning.
  scripts/reference.sh
  # The demo runs to its end: the site service answers the finger pushed to it.
  scripts/demo.sh </dev/null >build/release/demo.log 2>&1 || { tail -30 build/release/demo.log; return 1; }
  grep -q 'display: "HELLO GRACE' build/release/demo.log || { tail -30 build/release/demo.log; return 1; }
}

# Windows under Wine; the tool's test plays against the native build's
# reader emulator.
stage_wine() {
  local bits=$1
  linux_tree --target tarvik-reader-emulator
  cmake -S . -B "build/win$bits" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-mingw$bits.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_HOST_EMULATOR="$PWD/build/linux/bin/tarvik-reader-emulator" >/dev/null
  cmake --build "build/win$bits" -j "$jobs"
  ctest --test-dir "build/win$bits" --output-on-failure
  tests/tools/windows_package.sh "build/win$bits"
}
stage_wine32() { stage_wine 32; }
stage_wine64() { stage_wine 64; }

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=("${all[@]}")
for stage in "${stages[@]}"; do
  declare -F "stage_$stage" >/dev/null || { echo "test.sh: no stage '$stage' (stages: ${all[*]})" >&2; exit 2; }
done
scripts/setup.sh
times=()
for stage in "${stages[@]}"; do
  began=$SECONDS
  "stage_$stage"
  times+=("$stage $((SECONDS - began)) s")
  echo "== stage $stage passed in $((SECONDS - began)) s"
done
printf '== %s\n' "${times[@]}"
