#!/bin/bash
# Makes the Windows ZIP of a cross build tree and checks what it holds: the
# DLL, both import libraries, the module definition, the header, the tool.
#   windows_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G ZIP >/dev/null)
zip=$(ls "$work"/*.zip)
contents=$(cd "$work" && cmake -E tar tf "$zip")
for f in bin/Tarvik.dll bin/tarvik.exe lib/Tarvik.lib lib/libTarvik.dll.a lib/Tarvik.def include/tarvik.h \
         lib/cmake/Tarvik/TarvikConfig.cmake; do
  grep -q "/$f\$" <<<"$contents" || { echo "$(basename "$zip") lacks $f"; exit 1; }
done
echo "$(basename "$zip"): DLL, import libraries for GNU and Microsoft linkers, .def, header, tool"
