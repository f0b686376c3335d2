#!/bin/bash
# The reference manual's example programs as a user runs them: the serial
# and network readers against the reader emulator (over a pty and TCP), the
# event download with deletion, an enrolment on the substitute SDK's
# scanner, the enrolled finger's templates added to a reader, and server
# mode with readers pushing a known and an unknown finger. Against a reader
# that never answers, each reader example gives up after its own time-out.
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
templates=$work/finger.templates
expect 0 "enrolment" -- "$bin/example_enrolment" 1003 "$db" "$templates"
grep -q "^enrolled: .*ID:\[1003\]" "$work/out" && [ -s "$db" ] || fail "enrolment: $(cat "$work/out")"
[ "$(stat -c %s "$templates" 2>/dev/null)" = 808 ] || fail "enrolment: the templates file is not two templates"

expect 0 "add_users" -- "$bin/example_add_users" "$host" "$port" 1 1003 "$templates"
grep -q "^user 1003: NEW USER *$" "$work/out" && grep -q "^user 1003: both templates stored$" "$work/out" ||
  fail "add_users: $(cat "$work/out" "$work/err")"

# Server mode: the enrolled finger is found (user 1003), a blank template
# is not (user 0); both requests reach the host, which answers each.
listen=$(free_port)
"$bin/example_server_identification" "$listen" "$db" 2 >"$work/served" 2>&1 &
server=$!
head -c 404 "$templates" >"$work/known.fim"
head -c 404 /dev/zero >"$work/unknown.fim"
pushed=0
for finger in known unknown; do
  # Once the program listens (a loaded machine may take seconds to start it).
  for _ in $(seq 300); do
    "$EMULATOR" --push "127.0.0.1:$listen" --template "$work/$finger.fim" >"$work/$finger.pushed" 2>"$work/push-err" &&
      pushed=$((pushed + 1)) && break
    kill -0 $server 2>/dev/null || break
    sleep 0.05
  done
done
grep -q 'display: "WELCOME 1003' "$work/known.pushed" ||
  fail "known finger's answer: $(cat "$work/known.pushed" "$work/push-err")"
grep -q 'display: "UNKNOWN FINGER' "$work/unknown.pushed" ||
  fail "unknown finger's answer: $(cat "$work/unknown.pushed" "$work/push-err")"
if [ $pushed -eq 2 ]; then
  wait $server || fail "server_identification: $(cat "$work/served")"
else
  kill $server 2>/dev/null
fi
[ "$(cat "$work/served")" = "reader 1 at 127.0.0.1: user 1003
reader 1 at 127.0.0.1: user 0" ] || fail "served: $(cat "$work/served")"

# A reader that never answers: each example ends with its failure once its
# own time-outs (the milliseconds it waits in all, a row's second column)
# have passed, and not long after (40 s ends the wait for one that never
# gives up, as a time-out counted in processor time would).
start --pty --tcp 0 --address 1 --drop-every 1
silent_host=${TCP%:*}
silent_port=${TCP##*:}
while read -r example limit_ms message args; do
  begun=$(date +%s%N)
  # shellcheck disable=SC2086 # the arguments, split
  timeout 40 "$bin/example_$example" $args >"$work/out" 2>"$work/err"
  got=$?
  took_ms=$((($(date +%s%N) - begun) / 1000000))
  [ $got -eq 1 ] && grep -q "$message" "$work/err" || fail "$example, silent reader: exit $got, $(cat "$work/err")"
  [ $took_ms -ge "$limit_ms" ] || fail "$example gave up after $took_ms ms, before its $limit_ms ms"
  [ $got -ne 124 ] || fail "$example never gave up against a silent reader"
done <<TABLE
serial_reader 2000 ^no.firmware.reply $SERIAL 19200 1
network_reader 2000 ^no.log.status $silent_host $silent_port 1
download_events 6000 ^no.page $silent_host $silent_port 1
TABLE

finish "the reference manual's examples ran"
