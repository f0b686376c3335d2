#!/bin/bash
# Installs what building and testing Tarvik needs, and only what is missing:
# the Linux toolchain and test libraries, clang with libFuzzer for the
# fuzzers, mingw-w64 for the 32-bit Windows build, Wine (with its 32-bit
# part) to run the Windows tests, and socat for the serial-line pairs.
set -euo pipefail

packages=(cmake g++ make binutils googletest libbenchmark-dev libcli11-dev socat clang
          g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386)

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
# libFuzzer ships with the runtime of the clang that is installed.
install $(missing_of "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev")
