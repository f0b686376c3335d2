#!/bin/bash
# Installs the build tree into a scratch prefix, checks that it is a plain
# prefix install, and builds host programs against it, through its CMake
# package and through pkg-config (both as the files say, with no paths given
# but the prefix); a third builds Tarvik as its own subproject; all must run.
# Then makes the Debian packages twice, from two build folders as a
# distribution builds them (scripts/release-build.sh --packages), and once
# more from the first: all three must be byte for byte the same. Checks them
# as a maintainer would (lintian --pedantic, the control files, the symbols
# file against the library, dpkg-shlibdeps on a host, what the packages
# hold), unpacks them and builds the same hosts and the examples against
# that.
#   installed_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
source_dir=$(cd "$here/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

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

# ---- a prefix install ------------------------------------------------------
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include/tarvik.h bin/tarvik bin/tarvik-reader-emulator lib/libtarvik.so lib/cmake/Tarvik/TarvikConfig.cmake \
         lib/pkgconfig/tarvik.pc share/man/man3/tarvik.3.gz share/doc/Tarvik/examples/exchange.h \
         share/doc/Tarvik/html/index.html share/doc/Tarvik/NEWS; do
  [ -e "$prefix/$f" ] || fail "not installed under the prefix: $f"
done
# Debian's folders and notes belong to the packages alone.
debian=$(cd "$prefix" && find . -path './lib/*-linux-gnu*' -o -name 'changelog.Debian.gz' -o -name copyright \
         -o -path '*/doc/libtarvik*' -o -path '*/doc-base*')
[ -z "$debian" ] || fail "a prefix install holds what only the Debian packages should: $debian"
includes=$(grep -o 'INTERFACE_INCLUDE_DIRECTORIES "[^"]*"' "$prefix/lib/cmake/Tarvik/TarvikTargets.cmake")
[ "$includes" = 'INTERFACE_INCLUDE_DIRECTORIES "${_IMPORT_PREFIX}/include"' ] ||
  fail "the CMake target's include folders: $includes"
readelf -d "$prefix/lib/libtarvik.so" | grep -q 'SONAME.*libtarvik\.so\.[0-9]' || fail "no versioned soname"
"$prefix/bin/tarvik" --version | grep -q '^tarvik [0-9]' || fail "tarvik --version"
consumers "$prefix" "prefix"
# Moved elsewhere, it still finds itself, and the tool its library.
mv "$prefix" "$work/moved"
"$work/moved/bin/tarvik" --version >/dev/null || fail "the moved tool does not find its library"
consumers "$work/moved" "moved prefix"

# As a subproject of a host's own build.
cmake -S "$here/consumer" -B "$work/subproject-host" -DTARVIK_SOURCE_DIR="$source_dir" -DCMAKE_BUILD_TYPE=Release \
  >/dev/null
cmake --build "$work/subproject-host" -j 8 >/dev/null
"$work/subproject-host/consumer" >/dev/null

# ---- the Debian packages: reproducible -------------------------------------
# One time for all three, as for one commit (another commit may land meanwhile).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}
"$source_dir/scripts/release-build.sh" --packages "$work/tree-a" >/dev/null
"$source_dir/scripts/release-build.sh" --packages "$work/tree-b" >/dev/null
(cd "$work/tree-a" && cpack -B "$work/again" >/dev/null 2>&1)
debs=$work/tree-a/packages
names=$(cd "$debs" && ls *.deb)
[ "$(wc -w <<<"$names")" -ge 3 ] || fail "cpack made only: $names"
for deb in $names; do
  cmp -s "$debs/$deb" "$work/tree-b/packages/$deb" || fail "$deb differs between two build folders"
  cmp -s "$debs/$deb" "$work/again/$deb" || fail "$deb differs between two cpack runs"
done
deb() { ls "$debs/$1"_*.deb; }

# ---- what a maintainer checks ----------------------------------------------
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh)"
lintian --pedantic -I --suppress-tags initial-upload-closes-no-bugs "$debs"/*.deb 2>&1 | grep '^[EWIPX]:' \
  >"$work/lintian" || true
[ -s "$work/lintian" ] && { cat "$work/lintian"; fail "lintian has tags for the packages"; }

# package field value
while read -r package field value; do
  got=$(dpkg-deb -f "$(deb "$package")" "$field")
  [ "$got" = "$value" ] || fail "$package: $field is '$got', not '$value'"
done <<'EOF'
libtarvik0 Multi-Arch same
libtarvik-dev Multi-Arch same
tarvik-tools Multi-Arch foreign
tarvik-service Multi-Arch foreign
libtarvik-dev Depends libtarvik0 (= 0.1.0-1)
EOF
mkdir "$work/control"
dpkg-deb -e "$(deb libtarvik0)" "$work/control"
[ "$(cat "$work/control/shlibs")" = "libtarvik 0 libtarvik0 (>= 0.1.0)" ] || fail "shlibs: $(cat "$work/control/shlibs")"
[ "$(cat "$work/control/triggers")" = "activate-noawait ldconfig" ] || fail "triggers: $(cat "$work/control/triggers")"
for script in postinst postrm; do
  [ -e "$work/control/$script" ] && fail "libtarvik0 has a $script: the ldconfig trigger is enough"
done
dpkg-deb -f "$(deb tarvik-tools)" Depends | grep -q 'zlib1g' || fail "tarvik-tools does not depend on zlib"

root=$work/root
for d in "$debs"/*.deb; do dpkg-deb -x "$d" "$root"; done
mkdir -p "$work/libtarvik0"
dpkg-deb -x "$(deb libtarvik0)" "$work/libtarvik0"
library=$(find "$work/libtarvik0/usr/lib" -name 'libtarvik.so.0.*')

# The symbols file names every export, and nothing else (-c4: any difference fails).
(cd "$work" && dpkg-gensymbols -plibtarvik0 -v0.1.0-1 -P"$work/libtarvik0" -e"$library" -I"$work/control/symbols" \
  -O"$work/symbols.found" -c4 >"$work/gensymbols" 2>&1) || { cat "$work/gensymbols"; fail "the symbols file"; }
exports=$(grep -c '@Base' "$work/control/symbols")
stated=$(sed -n 's/^ \* Exports: \([0-9]*\)\..*/\1/p' "$root/usr/include/tarvik.h")
[ "$exports" = "$stated" ] || fail "$exports exports in the symbols file, the header says $stated"

# A host built against the packages depends on libtarvik0 (>= the first version), not on this build.
mkdir -p "$work/shlibdeps/debian/libtarvik0/DEBIAN"
cp -a "$work/libtarvik0/usr" "$work/shlibdeps/debian/libtarvik0/"
cp "$work/control/shlibs" "$work/control/symbols" "$work/shlibdeps/debian/libtarvik0/DEBIAN/"
printf 'Source: host\n\nPackage: host\nArchitecture: any\n' >"$work/shlibdeps/debian/control"
cc "$here/consumer/consumer.c" -I"$root/usr/include" -L"$root/usr/lib/x86_64-linux-gnu" -ltarvik \
  -o "$work/shlibdeps/host"
depends=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O -l"$(dirname "$library")" -e host 2>&1)
grep -q 'libtarvik0 (>= 0\.1\.0)' <<<"$depends" || fail "dpkg-shlibdeps on a host: $depends"

# What the packages hold: the notes of each, the manual and the examples.
for package in libtarvik0 libtarvik-dev tarvik-tools tarvik-service; do
  for note in copyright changelog.Debian.gz changelog.gz; do
    [ -e "$root/usr/share/doc/$package/$note" ] || fail "$package lacks usr/share/doc/$package/$note"
  done
done
for f in usr/include/tarvik.h usr/bin/tarvik usr/bin/tarvik-reader-emulator usr/share/man/man3/tarvik.3.gz \
         usr/share/man/man1/tarvik.1.gz usr/share/doc/libtarvik-dev/html/index.html \
         usr/share/doc-base/libtarvik-dev.tarvik-manual usr/sbin/tarvikd usr/share/man/man8/tarvikd.8.gz \
         usr/lib/systemd/system/tarvikd.service etc/tarvik/tarvikd.toml; do
  [ -e "$root/$f" ] || fail "the packages lack $f"
done
for f in "$source_dir"/docs/examples/*; do
  [ -e "$root/usr/share/doc/libtarvik-dev/examples/$(basename "$f")" ] || fail "libtarvik-dev lacks the example $f"
done
man3=$root/usr/share/man/man3
groups=$(grep -c '^\[\[group\]\]' "$source_dir/src/interface/exports.toml")
families=$(find "$man3" -name 'tarvik-*.3.gz' -type f | wc -l)
[ "$families" = "$groups" ] || fail "$families family manual pages for $groups groups of exports"
for name in $(sed -n 's/^ \([A-Za-z0-9_]*\)@Base .*/\1/p' "$work/control/symbols"); do
  [ -e "$man3/$name.3.gz" ] || fail "no manual page for $name"
done
zcat "$man3/tarvik-reply-pump.3.gz" | grep -q '^\.SS BlockAvail$' || fail "BlockAvail is not on its family's page"

# The programs and the library: stripped as dh_strip strips, and the tool with no RUNPATH.
for f in "$library" "$root/usr/bin/tarvik" "$root/usr/bin/tarvik-reader-emulator" "$root/usr/sbin/tarvikd"; do
  file "$f" | grep -q ', stripped' || fail "not stripped: $f"
  readelf -S "$f" | grep -q '\.comment' && fail "$f keeps its .comment section"
done
for f in "$root/usr/bin/tarvik" "$root/usr/sbin/tarvikd"; do
  readelf -d "$f" | grep -q 'RUNPATH\|RPATH' && fail "the packaged $f has a RUNPATH"
done

# The service: its configuration a conffile that it reads as right, and its
# own maintainer scripts (the user, the unit) kept.
mkdir "$work/service-control"
dpkg-deb -e "$(deb tarvik-service)" "$work/service-control"
[ "$(cat "$work/service-control/conffiles")" = /etc/tarvik/tarvikd.toml ] || fail "tarvik-service's conffiles"
grep -q 'adduser --system' "$work/service-control/postinst" || fail "tarvik-service's postinst makes no user"
LD_LIBRARY_PATH="$root/usr/lib/x86_64-linux-gnu" "$root/usr/sbin/tarvikd" --check "$root/etc/tarvik/tarvikd.toml" \
  >/dev/null || fail "the packaged tarvikd.toml does not pass tarvikd --check"

consumers "$root/usr" "unpacked .deb"
for example in "$root"/usr/share/doc/libtarvik-dev/examples/*.c; do
  cc -std=c99 -c "$example" -I"$root/usr/include" -o "$work/example.o" || fail "the example $example does not build"
done
echo "packages: $names" | tr "\n" " "
echo "(identical from two build folders and two cpack runs; lintian --pedantic -I: no tag but" \
  "initial-upload-closes-no-bugs; $exports exports in the symbols file; a host depends on libtarvik0 (>= 0.1.0);" \
  "$families family manual pages)"
