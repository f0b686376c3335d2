#!/bin/bash
# tarvik.exe under Wine against the reader emulator of the Linux build, over
# TCP: answers, a user round trip, the image, and the failure exit codes.
#   cli_under_wine.sh WINE_RUN PREFIX TOOL_EXE EMULATOR
set -uo pipefail
wine_run=$1 prefix=$2 tool=$3 emulator=$4
if [ ! -x "$emulator" ]; then
  echo "no Linux emulator at $emulator: build the Linux tree first"
  exit 77
fi
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

start() {
  local out=$work/emulator.$RANDOM
  "$emulator" "$@" >"$out" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 250); do grep -q '^tcp' "$out" 2>/dev/null && break; sleep 0.02; done
  TCP=$(awk '/^tcp/{print $2}' "$out")
}
expect() {
  local code=$1 what=$2
  shift 3
  "$wine_run" "$prefix" "$tool" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$code" ] || fail "$what: exit $got, expected $code ($(cat "$work/err"))"
}

start --tcp 0 --address 1 --address 2 --mobile 2 --events 3 --unknown 40
expect 0 "status" -- --tcp "$TCP" status
grep -q "reader 1: status 00" "$work/out" || fail "status text: $(cat "$work/out")"
expect 0 "events" -- --tcp "$TCP" events --delete --format csv
[ "$(grep -c '^1,' "$work/out")" -eq 3 ] || fail "three events: $(cat "$work/out")"
expect 0 "user add" -- --tcp "$TCP" user add 7 --name WINE
expect 0 "user show" -- --tcp "$TCP" user show 7
grep -q 'block "WINE' "$work/out" || fail "user read back: $(cat "$work/out")"
expect 0 "image" -- --tcp "$TCP" --address 2 image "Z:$work/print.png"
[ -s "$work/print.png" ] || fail "image written"
expect 5 "error reply" -- --tcp "$TCP" firmware
expect 3 "no reply" -- --tcp "$TCP" --address 9 --timeout 300 status
expect 2 "refused connection" -- --tcp 127.0.0.1:1 status
grep -q "socket error 10061" "$work/err" || fail "refusal message: $(cat "$work/err")"
start --tcp 0 --corrupt-every 1
expect 4 "checksum error" -- --tcp "$TCP" status

[ "$failures" -eq 0 ] && echo "all tool checks passed under Wine"
exit "$failures"
