#!/bin/bash
# Builds Tarvik and runs the demo: one request/reply exchange with a
# scripted reader on a pty.
set -euo pipefail
program=$("$(dirname "$0")/release-build.sh" tarvik-demo)
exec "$program" "$@"
