#!/bin/bash
# Runs a Windows test program under Wine, in the test prefix PREFIX, with a
# pair of linked serial lines as COM7 (for the library) and COM8 (for the
# test playing the reader): two ptys joined by socat, each linked as a COM
# port in the prefix's dosdevices.
#
#   wine-run.sh PREFIX program.exe [args...]
set -euo pipefail

prefix=$1
shift
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# First use creates the prefix; parallel runs wait for the first.
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
  fi
) 9>"$prefix.lock"

lines=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-com.XXXXXX")
socat_pid=
cleanup() {
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null || true
  rm -rf "$lines"
}
trap cleanup EXIT

if command -v socat >/dev/null; then
  socat pty,raw,echo=0,link="$lines/library" pty,raw,echo=0,link="$lines/reader" </dev/null >/dev/null 2>&1 &
  socat_pid=$!
  for _ in $(seq 100); do
    [ -e "$lines/library" ] && [ -e "$lines/reader" ] && break
    sleep 0.05
  done
  ln -sfn "$(readlink -f "$lines/library")" "$prefix/dosdevices/com7"
  ln -sfn "$(readlink -f "$lines/reader")" "$prefix/dosdevices/com8"
  export TARVIK_TEST_SERIAL_PORT=COM7
  export TARVIK_TEST_SERIAL_PEER=COM8
fi

# The server outlives the programs; its own diagnostics go to a log in the
# prefix, not into the test's output.
# A server that Wine starts by itself may still dump its object table on
# the program's stderr; those lines are filtered out.
wineserver -p5 2>>"$prefix/wineserver.log" || true
# The program's stderr is filtered once it has ended, so it is complete in
# the caller's file when this script returns. Not through a pipe: Wine's
# helper processes inherit it and hold it open until the server exits.
status=0
wine "$@" 2>"$lines/stderr" || status=$?
grep -avE '^ *(0x)?[0-9a-f]+: ' "$lines/stderr" >&2 || true
exit $status
