#!/bin/bash
# Makes the Windows ZIP of a cross build tree and checks what it holds: the
# stripped DLL, both import libraries, the module definition, the header,
# the tool, the README and the licence. Then unpacks it and builds a host
# program with the project's own toolchain file, finding Tarvik through
# find_package with the unpacked folder on CMAKE_PREFIX_PATH, and runs it
# under Wine.
#   windows_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G ZIP >/dev/null)
zip=$(ls "$work"/*.zip)
contents=$(cd "$work" && cmake -E tar tf "$zip")
for f in bin/Tarvik.dll bin/tarvik.exe lib/Tarvik.lib lib/libTarvik.dll.a lib/Tarvik.def include/tarvik.h \
         lib/cmake/Tarvik/TarvikConfig.cmake lib/pkgconfig/tarvik.pc bin/TarvikBinding.dll README.md LICENSE; do
  grep -q "/$f\$" <<<"$contents" || { echo "$(basename "$zip") lacks $f"; exit 1; }
done
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
root=$(ls -d "$work"/unpacked/*/)
objdump -h "$root/bin/Tarvik.dll" | grep -q '\.debug_' && { echo "Tarvik.dll is not stripped"; exit 1; }

# A host's build with the project's toolchain file and find_package.
grep -q 'win64\.zip$' <<<"$zip" && bits=64 || bits=32
cmake -S "$here/tests/consumer" -B "$work/host" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw$bits.cmake" \
  -DCMAKE_PREFIX_PATH="$root" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/host" >/dev/null
cp "$root/bin/Tarvik.dll" "$work/host/"
"$here/scripts/wine-run.sh" "$build/wine-prefix" "$work/host/consumer.exe" >"$work/ran" 2>&1 ||
  { cat "$work/ran"; exit 1; }
grep -q ': ok' "$work/ran" || { echo "the host said: $(cat "$work/ran")"; exit 1; }
echo "$(basename "$zip"): stripped DLL ($(stat -c %s "$root/bin/Tarvik.dll") bytes), import libraries for GNU and" \
  "Microsoft linkers, .def, header, tool, README, licence; a host found it with find_package and ran"
