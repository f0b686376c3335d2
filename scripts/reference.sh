#!/bin/bash
# Builds the reference manual (Doxygen, from include/tarvik.h and docs/) into
# build/reference/html; fails on any Doxygen warning.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v doxygen >/dev/null || scripts/setup.sh
mkdir -p build/reference
(cat docs/Doxyfile; echo "OUTPUT_DIRECTORY = build/reference") | doxygen -
echo "reference: build/reference/html/index.html"
