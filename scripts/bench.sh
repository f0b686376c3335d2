#!/bin/bash
# Builds and runs the benchmarks in the optimised tree, each beside its
# anchor: the cost of building a frame against clearing the whole buffer;
# exchanges against the reader emulator over TCP loopback and a pty; the
# server under load; host-side identification at 10, 1000 and 3000 readers
# beside a server that hands each search to a thread; the search pool
# saturated, beside its capacity; and the site service's collection into
# SQLite and a throw-away PostgreSQL, its memory and a pushed finger's
# answer, beside the library alone through the tool.
set -euo pipefail
bin=$("$(dirname "$0")/release-build.sh" tarvik-bench tarvik-exchange-bench tarvik-server-bench \
  tarvik-identification-bench tarvik-overload-bench tarvik-cli tarvik-reader-emulator tarvikd NBioBSP)
"$bin/tarvik-bench" "$@"
echo
"$bin/tarvik-exchange-bench"

echo
"$bin/tarvik-server-bench"

echo
LD_LIBRARY_PATH="$bin/../substitute-sdk" "$bin/tarvik-identification-bench"

echo
LD_LIBRARY_PATH="$bin/../substitute-sdk" "$bin/tarvik-overload-bench"

echo
root=$(dirname "$0")/..
"$root/service/tests/with_postgresql.sh" python3 "$root/benchmarks/service_bench.py" --bin "$bin"
