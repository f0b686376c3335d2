#!/bin/bash
# Makes the Windows ZIP of a cross build tree and checks what it holds: the
# stripped DLL and the tool with their version resources, both import
# libraries, the module definition, the header, the manual, the examples,
# the README written for the ZIP's user, the licence and NEWS. Then unpacks
# it and builds two host programs, finding Tarvik through find_package with
# the unpacked folder on CMAKE_PREFIX_PATH: one with the project's own MinGW
# toolchain file, one as Microsoft's toolchain builds (clang for the MSVC
# target, lld-link), which must be handed Tarvik.lib; both run under Wine.
# Last, two release builds of the same bits in two folders
# (scripts/release-build.sh --packages) must give the same ZIP, byte for
# byte, and so must a second cpack run.
#   windows_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G ZIP >/dev/null)
zip=$(ls "$work"/*.zip)
contents=$(cd "$work" && cmake -E tar tf "$zip")
for f in bin/Tarvik.dll bin/tarvik.exe lib/Tarvik.lib lib/libTarvik.dll.a lib/Tarvik.def include/tarvik.h \
         lib/cmake/Tarvik/TarvikConfig.cmake lib/pkgconfig/tarvik.pc bin/TarvikBinding.dll README.txt LICENSE NEWS \
         manual/index.html manual/windows.html examples/exchange.h; do
  grep -q "/$f\$" <<<"$contents" || fail "$(basename "$zip") lacks $f"
done
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
root=$(ls -d "$work"/unpacked/*/)
objdump -h "$root/bin/Tarvik.dll" | grep -q '\.debug_' && fail "Tarvik.dll is not stripped"
# The README speaks of what is in the ZIP, not of the source tree.
grep -n 'scripts/\|docs/\|\.md\b' "$root/README.txt" && fail "the ZIP's README points into the source tree"
for f in manual/index.html lib/Tarvik.lib; do
  grep -q "${f//\//\\\\}" "$root/README.txt" || fail "the README does not mention $f"
done
# file field: the version resource, as Windows shows it under Details.
version=$(sed -n 's/^#define TARVIK_VERSION_STRING "\(.*\)"/\1/p' "$root/include/tarvik.h")
while read -r file field; do
  strings -el "$root/$file" | grep -A1 -x "$field" | tail -1 | grep -q . || fail "$file has no $field"
done <<'END'
bin/Tarvik.dll LegalCopyright
bin/tarvik.exe LegalCopyright
bin/tarvik.exe FileDescription
END
for file in bin/Tarvik.dll bin/tarvik.exe; do
  strings -el "$root/$file" | grep -A1 -x FileVersion | tail -1 | grep -qx "$version" ||
    fail "$file: its FileVersion is not $version"
done

# A host's build with the project's toolchain file and find_package.
grep -q 'win64\.zip$' <<<"$zip" && bits=64 || bits=32
cmake -S "$here/tests/consumer" -B "$work/host" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw$bits.cmake" \
  -DCMAKE_PREFIX_PATH="$root" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/host" >/dev/null
cp "$root/bin/Tarvik.dll" "$work/host/"
"$here/scripts/wine-run.sh" "$build/wine-prefix" "$work/host/consumer.exe" >"$work/ran" 2>&1 ||
  { cat "$work/ran"; exit 1; }
grep -q ': ok' "$work/ran" || fail "the host said: $(cat "$work/ran")"

# A host as Microsoft's toolchain builds it, with no C runtime: ExitProcess
# alone from kernel32.
if [ "$bits" = 64 ]; then
  target=x86_64-pc-windows-msvc machine=i386:x86-64 exit_process=ExitProcess
else
  target=i686-pc-windows-msvc machine=i386 exit_process=ExitProcess@4
fi
printf 'LIBRARY kernel32.dll\nEXPORTS\n    %s\n' "$exit_process" >"$work/kernel32.def"
llvm-dlltool -m "$machine" -d "$work/kernel32.def" -k -l "$work/kernel32.lib"
cmake -S "$here/tests/consumer/msvc" -B "$work/msvc-host" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER=clang \
  -DCMAKE_C_COMPILER_TARGET="$target" -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_C_STANDARD_LIBRARIES= \
  -DCMAKE_PREFIX_PATH="$root" -DCMAKE_BUILD_TYPE=Release -DHOST_SOURCE="$here/tests/hosts/msvc_host.c" \
  -DKERNEL32_LIB="$work/kernel32.lib" >/dev/null
cmake --build "$work/msvc-host" >/dev/null
linked=$(cat "$work/msvc-host/linked_import_library.txt")
[ "$(basename "$linked")" = Tarvik.lib ] || fail "find_package handed an MSVC host $linked, not Tarvik.lib"
cp "$root/bin/Tarvik.dll" "$work/msvc-host/"
(cd "$work/msvc-host" && "$here/scripts/wine-run.sh" "$build/wine-prefix" ./msvc_host.exe) ||
  fail "the MSVC host failed (exit code $?)"

# Reproducible: two build folders, and two cpack runs of one.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct)}
first=$("$here/scripts/release-build.sh" --packages "$work/tree-a" --windows "$bits")
second=$("$here/scripts/release-build.sh" --packages "$work/tree-b" --windows "$bits")
(cd "$work/tree-a" && cpack -B "$work/again" >/dev/null)
cmp -s "$first" "$second" || fail "$(basename "$first") differs between two build folders"
cmp -s "$first" "$work/again/$(basename "$first")" || fail "$(basename "$first") differs between two cpack runs"
echo "$(basename "$zip"): stripped DLL ($(stat -c %s "$root/bin/Tarvik.dll") bytes) and tool with version" \
  "resources, import libraries for GNU and Microsoft linkers, .def, header, manual, examples, README, licence," \
  "NEWS; a MinGW and an MSVC host found it with find_package (the MSVC one linked Tarvik.lib) and ran;" \
  "identical from two release build folders and two cpack runs"
