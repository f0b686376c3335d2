#!/bin/bash
# Installs the build tree into a scratch prefix and builds two host
# programs against it: one that finds Tarvik through its CMake package, one
# through pkg-config; a third builds Tarvik as its own subproject; all must
# run. Then makes the Debian package and checks what it holds.
#   installed_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libtarvik.so' | head -1)")
[ -n "$libdir" ] || { echo "no libtarvik.so installed"; exit 1; }
for f in include/tarvik.h bin/tarvik bin/tarvik-reader-emulator; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
readelf -d "$libdir/libtarvik.so" | grep -q 'SONAME.*libtarvik\.so\.[0-9]' || { echo "no versioned soname"; exit 1; }
"$prefix/bin/tarvik" --version | grep -q '^tarvik [0-9]' || { echo "tarvik --version"; exit 1; }

# Through CMake.
cmake -S "$here/consumer" -B "$work/cmake-host" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-host" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/cmake-host/consumer"

# Through pkg-config, with the prefix moved to where it was installed.
export PKG_CONFIG_PATH=$libdir/pkgconfig
flags=$(pkg-config --define-prefix --cflags --libs tarvik)
cc "$here/consumer/consumer.c" $flags -o "$work/pkg-host"
LD_LIBRARY_PATH=$libdir "$work/pkg-host"

# As a subproject of a host's own build.
cmake -S "$here/consumer" -B "$work/subproject-host" -DTARVIK_SOURCE_DIR="$here/.." -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/subproject-host" -j "$(nproc)" >/dev/null
"$work/subproject-host/consumer"

# The Debian package.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB >/dev/null)
deb=$(ls "$work"/*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/include/tarvik.h libtarvik.so.0 cmake/Tarvik/TarvikConfig.cmake pkgconfig/tarvik.pc ./usr/bin/tarvik; do
  grep -qF "$f" <<<"$contents" || { echo "the package lacks $f"; exit 1; }
done
echo "installed package: $(basename "$deb"); hosts built through CMake, pkg-config and as a subproject run"
