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
EMULATOR=$emulator
. "$(dirname "$0")/emulator_harness.sh"
tarvik=("$wine_run" "$prefix" "$tool")

start --tcp 0 --address 1 --address 2 --mobile 2 --events 3 --unknown 40
expect 0 "status" -- "${tarvik[@]}" --tcp "$TCP" status
grep -qE "^status  0[[:space:]]*$" "$work/out" || fail "status text: $(cat "$work/out")"
expect 0 "events" -- "${tarvik[@]}" --tcp "$TCP" events --delete --format csv
[ "$(grep -c '^1,' "$work/out")" -eq 3 ] || fail "three events: $(cat "$work/out")"
expect 0 "user add" -- "${tarvik[@]}" --tcp "$TCP" user add 7 --name WINE
expect 0 "user show" -- "${tarvik[@]}" --tcp "$TCP" user show 7
grep -q '^block       WINE' "$work/out" || fail "user read back: $(cat "$work/out")"
expect 0 "image" -- "${tarvik[@]}" --tcp "$TCP" --address 2 image "Z:$work/print.png"
[ -s "$work/print.png" ] || fail "image written"
expect 5 "error reply" -- "${tarvik[@]}" --tcp "$TCP" firmware
expect 3 "no reply" -- "${tarvik[@]}" --tcp "$TCP" --address 9 --timeout 300 status
expect 2 "refused connection" -- "${tarvik[@]}" --tcp 127.0.0.1:1 status
grep -q "socket error 10061" "$work/err" || fail "refusal message: $(cat "$work/err")"
# A Unix-style path is a path, not a Windows-style option; checks before
# anything is sent hold on Windows too.
expect 0 "image to a path that starts with /" -- "${tarvik[@]}" --tcp "$TCP" --address 2 image "$work/unix.png"
[ -s "$work/unix.png" ] || fail "image written to a /-path"
expect 7 "image from a reader that keeps none" -- "${tarvik[@]}" --tcp "$TCP" --address 1 image "$work/none.png"
expect 1 "a word that names no command" -- "${tarvik[@]}" bogus
expect 1 "a baud rate the library does not set" -- "${tarvik[@]}" --serial COM9 --baud 12345 status
expect 0 "global options after the command" -- "${tarvik[@]}" log-status --tcp "$TCP"
printf 'code,attribute1,attribute2,attribute3,attribute4,identifier,block\r\n3001,1,2,3,4,00000000000000003001,WINE CSV\r\n' >"$work/users.csv"
expect 0 "user import" -- "${tarvik[@]}" --tcp "$TCP" user import "$work/users.csv"
expect 0 "user export" -- "${tarvik[@]}" --tcp "$TCP" user export "$work/back.csv" --from 3000 --to 3002
grep -q '^3001,1,2,3,4,00000000000000003001,' "$work/back.csv" || fail "export under Wine: $(cat "$work/back.csv")"
expect 0 "a record as JSON" -- "${tarvik[@]}" --tcp "$TCP" user show 3001 --format json
grep -q '^{"reader":1,"user":3001,' "$work/out" || fail "JSON under Wine: $(cat "$work/out")"
start --tcp 0 --corrupt-every 1
expect 4 "checksum error" -- "${tarvik[@]}" --tcp "$TCP" status

finish "all tool checks passed under Wine"
