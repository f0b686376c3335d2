#!/bin/bash
# Builds and runs the benchmarks in the optimised tree, each beside its
# anchor: the cost of building a frame against clearing the whole buffer;
# exchanges against the reader emulator over TCP loopback and a pty; the
# server under load; host-side identification at 10, 1000 and 3000 readers
# beside a server that hands each search to a thread; and the search pool
# saturated, beside its capacity.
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
