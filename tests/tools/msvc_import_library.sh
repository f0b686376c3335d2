#!/bin/bash
# Builds tests/hosts/msvc_host.c the way Microsoft's toolchain would (clang
# for the MSVC target, lld-link, no C runtime) against the import library
# Tarvik.lib, and runs it under Wine beside Tarvik.dll.
#   msvc_import_library.sh WINE_RUN PREFIX BITS INCLUDE_DIR IMPORT_LIB DLL
set -euo pipefail
wine_run=$1 prefix=$2 bits=$3 include=$4 lib=$5 dll=$6
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-msvc.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ "$bits" = 64 ]; then
  target=x86_64-pc-windows-msvc machine=i386:x86-64 link_machine=x64 exit_process=ExitProcess
else
  target=i686-pc-windows-msvc machine=i386 link_machine=x86 exit_process=ExitProcess@4
fi
printf 'LIBRARY kernel32.dll\nEXPORTS\n    %s\n' "$exit_process" > "$work/kernel32.def"
llvm-dlltool -m "$machine" -d "$work/kernel32.def" -k -l "$work/kernel32.lib"
clang --target="$target" -ffreestanding -fno-builtin -O1 -I "$include" -c "$here/hosts/msvc_host.c" -o "$work/host.obj"
lld-link /nologo /entry:Entry /subsystem:console /nodefaultlib /machine:"$link_machine" \
  "$work/host.obj" "$lib" "$work/kernel32.lib" /out:"$work/msvc_host.exe"
cp "$dll" "$work/"
cd "$work"
"$wine_run" "$prefix" ./msvc_host.exe
