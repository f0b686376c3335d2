#!/bin/bash
# Builds and runs the benchmarks in the optimised tree: the cost of building
# a frame against clearing the whole buffer, and exchanges against the
# reader emulator over TCP loopback and a pty, the server under load, and
# an identification exchange beside a plain frame answer.
set -euo pipefail
bin=$("$(dirname "$0")/release-build.sh" tarvik-bench tarvik-exchange-bench tarvik-server-bench \
  tarvik-identification-bench tarvik-overload-bench)
"$bin/tarvik-bench" "$@"
echo
"$bin/tarvik-exchange-bench"

echo
"$bin/tarvik-server-bench"

echo
LD_LIBRARY_PATH="$bin/../substitute-sdk" "$bin/tarvik-identification-bench"

echo
LD_LIBRARY_PATH="$bin/../substitute-sdk" "$bin/tarvik-overload-bench"
