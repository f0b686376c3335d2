#!/bin/bash
# Installs what building and testing Tarvik needs, and only what is missing:
# the Linux toolchain and test libraries, clang with libFuzzer for the
# fuzzers, mingw-w64 for the 32- and 64-bit Windows builds, Wine (with its
# 32- and 64-bit parts) to run the Windows tests, socat for the serial-line
# pairs, LLVM's dlltool and lld-link for the Microsoft-format import library
# and the host that checks it, pkg-config, and what the bindings' tests
# run on: Python 3, Mono's C# compiler and Free Pascal; Doxygen for the
# reference manual; for the site service, toml++, cpp-httplib, SQLite and
# libpq, a PostgreSQL server for its tests, and Chromium with its driver and
# Selenium for the test of its page.
set -euo pipefail

packages=(cmake g++ make binutils googletest libgtest-dev libbenchmark-dev libcli11-dev socat clang llvm lld
          pkgconf g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
          wine wine32:i386 wine64 python3 python3-setuptools python3-wheel python3-venv nlohmann-json3-dev lintian file mono-mcs mono-runtime doxygen zlib1g-dev libz-mingw-w64-dev
          libtomlplusplus-dev libcpp-httplib-dev libsqlite3-dev sqlite3 libpq-dev postgresql
          chromium chromium-driver python3-selenium)

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

install() {
  [ $# -eq 0 ] && return 0
  echo "setup: installing $*" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  if printf '%s\n' "$@" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

install $(missing_of "${packages[@]}")
# Free Pascal, unless a compiler is there already.
command -v fpc >/dev/null || install fp-compiler fp-units-base
# libFuzzer ships with the runtime of the clang that is installed.
install $(missing_of "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev")
