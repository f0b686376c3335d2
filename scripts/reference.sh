#!/bin/bash
# Builds the reference manual (Doxygen, from include/tarvik.h and docs/) into
# build/reference/html, once the reference check passes (the header is the
# one the tables generate, every export has prose of its own); fails on any
# Doxygen warning.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v doxygen >/dev/null || scripts/setup.sh
python3 scripts/check_reference.py include/tarvik.h docs/mainpage.md docs/tasks.md docs/records.md docs/windows.md
mkdir -p build/reference
(cat docs/Doxyfile; echo "OUTPUT_DIRECTORY = build/reference") | doxygen -
echo "reference: build/reference/html/index.html"
