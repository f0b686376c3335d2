#!/bin/bash
# Builds and runs the benchmarks in the optimised tree: the cost of building
# a frame against clearing the whole buffer, and exchanges against the
# reader emulator over TCP loopback and a pty.
set -euo pipefail
bin=$("$(dirname "$0")/release-build.sh" tarvik-bench tarvik-exchange-bench tarvik-server-load)
"$bin/tarvik-bench" "$@"
echo
"$bin/tarvik-exchange-bench"

echo
"$bin/tarvik-server-load"
