#!/bin/bash
# The reference manual's example programs as a user runs them: the serial
# and network readers against the reader emulator (over a pty and TCP), the
# event download with deletion, server mode with a reader pushing its
# template, and an enrolment on the substitute SDK's scanner.
#   examples_with_emulator.sh BIN_DIR SUBSTITUTE_SDK_DIR
set -uo pipefail
bin=$1
sdk=$2
EMULATOR=$bin/tarvik-reader-emulator
. "$(dirname "$0")/emulator_harness.sh"

start --pty --tcp 0 --address 1 --events 300
host=${TCP%:*}
port=${TCP##*:}
expect 0 "serial_reader" -- "$bin/example_serial_reader" "$SERIAL" 19200 1
grep -q "^reader 1: firmware 2.15$" "$work/out" || fail "serial_reader: $(cat "$work/out")"
expect 0 "network_reader" -- "$bin/example_network_reader" "$host" "$port" 1
grep -q "^reader 1 holds 300 events$" "$work/out" || fail "network_reader: $(cat "$work/out")"
expect 0 "download_events" -- "$bin/example_download_events" "$host" "$port" 1
[ "$(grep -c '^event ' "$work/out")" -eq 300 ] && grep -q "300 events downloaded and deleted" "$work/err" ||
  fail "download_events: $(tail -2 "$work/out") $(cat "$work/err")"
expect 0 "download_events again: nothing left" -- "$bin/example_download_events" "$host" "$port" 1
grep -q "^0 events" "$work/err" || fail "events left: $(cat "$work/err")"

export LD_LIBRARY_PATH="$sdk${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
db=$work/users.db
expect 0 "enrolment" -- "$bin/example_enrolment" 1003 "$db"
grep -q "^enrolled: .*ID:\[1003\]" "$work/out" && [ -s "$db" ] || fail "enrolment: $(cat "$work/out")"
# A port free now (a random one may be an emulator's of another test).
listen=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$bin/example_server_identification" "$listen" >"$work/served" 2>&1 &
server=$!
head -c 404 /dev/zero >"$work/finger.fim"
# Once the program listens (a loaded machine may take seconds to start it).
for _ in $(seq 300); do
  "$EMULATOR" --push "127.0.0.1:$listen" --template "$work/finger.fim" >"$work/pushed" 2>"$work/push-err" && break
  kill -0 $server 2>/dev/null || break
  sleep 0.05
done
if grep -q 'display: "UNKNOWN FINGER' "$work/pushed"; then
  wait $server || fail "server_identification: $(cat "$work/served")"
else
  kill $server 2>/dev/null
  fail "server_identification answer: $(cat "$work/pushed" "$work/push-err" "$work/served")"
fi
grep -q "^reader 1 at 127.0.0.1: user 0$" "$work/served" || fail "served: $(cat "$work/served")"

finish "the reference manual's examples ran"
