#!/bin/bash
# Builds and runs the benchmarks in the optimised tree.
set -euo pipefail
program=$("$(dirname "$0")/release-build.sh" tarvik-bench)
exec "$program" "$@"
