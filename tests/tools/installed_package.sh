#!/bin/bash
# Installs the build tree into a scratch prefix and builds host programs
# against it, through its CMake package and through pkg-config (both as
# the files say, with no paths given but the prefix); a third builds Tarvik
# as its own subproject; all must run. Then makes the Debian packages,
# checks them with lintian, unpacks them into a scratch root and builds the
# same hosts against that.
#   installed_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# consumers PREFIX NAME: the CMake and the pkg-config host against PREFIX.
consumers() {
  local prefix=$1 name=$2 libdir
  libdir=$(dirname "$(find "$prefix" -name 'libtarvik.so' | head -1)")
  cmake -S "$here/consumer" -B "$work/$name-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/$name-cmake" >/dev/null
  LD_LIBRARY_PATH=$libdir "$work/$name-cmake/consumer" >/dev/null
  local flags
  flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig PKG_CONFIG_LIBDIR=/nonexistent pkg-config --cflags --libs tarvik)
  cc "$here/consumer/consumer.c" $flags -o "$work/$name-pkg"
  LD_LIBRARY_PATH=$libdir "$work/$name-pkg" >/dev/null
  echo "$name: hosts built through CMake and pkg-config run"
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libtarvik.so' | head -1)")
for f in include/tarvik.h bin/tarvik bin/tarvik-reader-emulator; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
readelf -d "$libdir/libtarvik.so" | grep -q 'SONAME.*libtarvik\.so\.[0-9]' || { echo "no versioned soname"; exit 1; }
"$prefix/bin/tarvik" --version | grep -q '^tarvik [0-9]' || { echo "tarvik --version"; exit 1; }
consumers "$prefix" "prefix"
# Moved elsewhere, it still finds itself.
mv "$prefix" "$work/moved"
consumers "$work/moved" "moved prefix"

# As a subproject of a host's own build.
cmake -S "$here/consumer" -B "$work/subproject-host" -DTARVIK_SOURCE_DIR="$here/.." -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/subproject-host" -j "$(nproc)" >/dev/null
"$work/subproject-host/consumer" >/dev/null

# The Debian packages: checked by lintian (no errors), unpacked, used.
mkdir "$work/debs"
(cd "$work/debs" && cpack --config "$build/CPackConfig.cmake" -G DEB >/dev/null)
command -v lintian >/dev/null || { echo "lintian is not installed (scripts/setup.sh)"; exit 1; }
lintian --suppress-tags initial-upload-closes-no-bugs "$work"/debs/*.deb >"$work/lintian" 2>&1 || true
if grep -q '^E:' "$work/lintian"; then cat "$work/lintian"; exit 1; fi
root=$work/root
for deb in "$work"/debs/*.deb; do dpkg-deb -x "$deb" "$root"; done
for f in usr/include/tarvik.h usr/bin/tarvik usr/share/doc/libtarvik0/copyright; do
  [ -e "$root/$f" ] || { echo "the packages lack $f"; exit 1; }
done
dpkg-deb -f "$work"/debs/tarvik-tools_*.deb Depends | grep -q 'zlib1g' || { echo "tarvik-tools does not depend on zlib"; exit 1; }
for f in $(find "$root/usr/lib" -name 'libtarvik.so.0.*') "$root/usr/bin/tarvik"; do
  file "$f" | grep -q ', stripped' || { echo "not stripped: $f"; exit 1; }
done
consumers "$root/usr" "unpacked .deb"
echo "packages: $(cd "$work/debs" && ls *.deb | tr "\n" " ")lintian: $(grep -c '^W:' "$work/lintian") warnings, no errors"
