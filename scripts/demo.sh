#!/bin/bash
# A tour of Tarvik without hardware: the reader emulator plays two readers
# (1, and 2 a mobile reader with an image) on a serial pty and on TCP, and
# the tarvik tool drives them through the library, showing the frames; then
# the site service collects from two more emulated readers into SQLite,
# answers a pushed finger from its own database and shows the site's page.
set -euo pipefail
bin=$("$(dirname "$0")/release-build.sh" tarvik tarvik-cli tarvik-reader-emulator NBioBSP NImgConv tarvikd)
# The substitute fingerprint SDK (a simulated scanner) of the build tree.
export LD_LIBRARY_PATH="$bin/../substitute-sdk${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
work=$(mktemp -d)
"$bin/tarvik-reader-emulator" --pty --tcp 0 --address 1 --address 2 --mobile 2 --events 4 >"$work/where" &
emulator=$!
pids=($emulator)
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q '^tcp' "$work/where" 2>/dev/null && break; sleep 0.05; done
serial=$(awk '/^serial/{print $2}' "$work/where")
tcp=$(awk '/^tcp/{print $2}' "$work/where")

# A port the system has free now.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

step() {
  echo
  echo "\$ tarvik $*"
  "$bin/tarvik" "$@" 2>&1
}

echo "The emulator plays readers 1 and 2 on the serial line $serial and on TCP $tcp."
step --serial "$serial" --baud 115200 --trace firmware
step --serial "$serial" --baud 115200 events
step --tcp "$tcp" --trace user add 1000 --name "ADA LOVELACE" --identifier 0123456789ABCDEF0A1B --attributes 1 0 0 0
step --serial "$serial" --baud 115200 user show 1000
step --tcp "$tcp" --trace time
step --tcp "$tcp" events --delete --format json
step --serial "$serial" --baud 115200 --address 2 image "$work/fingerprint.png"
cp "$work/fingerprint.png" ./fingerprint.png

echo
echo "Server mode: two users enrolled on the (simulated) scanner, a reader pushing a fingerprint."
db="$work/users.db"
TARVIK_SUBSTITUTE_FINGER=3 step enrol 1003 --database "$db"
TARVIK_SUBSTITUTE_FINGER=4 step enrol 1004 --database "$db"
step database count "$db"
# The reader's press of the finger of user 1004, another than the enrolment's.
TARVIK_SUBSTITUTE_FINGER=4 TARVIK_SUBSTITUTE_PRESS=7 step capture "$work/press.fim"
port=$(free_port)
"$bin/tarvik" serve --port "$port" --database "$db" --count 1 &
server=$!
sleep 0.3
echo
echo "\$ tarvik-reader-emulator --push 127.0.0.1:$port --template press.fim --address 2"
"$bin/tarvik-reader-emulator" --push "127.0.0.1:$port" --template "$work/press.fim" --address 2
wait $server

echo
echo "The site service: tarvikd keeps the events of two readers in SQLite and answers their pushed fingers."
http_port=$(free_port)
server_port=$(free_port)
token=$(python3 -c 'import secrets; print(secrets.token_hex(16))')
cat >"$work/tarvikd.toml" <<TOML
[service]
poll_interval_ms = 500

[database]
url = "sqlite:$work/site.db"

[http]
listen = "127.0.0.1:$http_port"
token = "$token"

[server]
port = $server_port
TOML
for reader in entrance warehouse; do
  "$bin/tarvik-reader-emulator" --tcp 0 --events 25 >"$work/$reader.where" &
  pids+=($!)
  for _ in $(seq 100); do grep -q '^tcp' "$work/$reader.where" 2>/dev/null && break; sleep 0.05; done
  printf '\n[[reader]]\nname = "%s"\ntcp = "%s"\naddress = 1\n' "$reader" \
    "$(awk '/^tcp/{print $2}' "$work/$reader.where")" >>"$work/tarvikd.toml"
done
echo "\$ tarvikd --check tarvikd.toml"
"$bin/tarvikd" --check "$work/tarvikd.toml"
"$bin/tarvikd" --config "$work/tarvikd.toml" 2>"$work/tarvikd.log" &
pids+=($!)
site() {  # METHOD PATH [JSON]: the service's answer
  python3 - "$http_port" "$token" "$@" <<'PY'
import json, sys, time, urllib.request
port, token, method, path = sys.argv[1:5]
body = sys.argv[5].encode() if len(sys.argv) > 5 else None
for _ in range(100):
    try:
        r = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=body, method=method,
                                   headers={"Authorization": "Bearer " + token, "Content-Type": "application/json"})
        print(urllib.request.urlopen(r, timeout=5).read().decode())
        break
    except OSError:
        time.sleep(0.1)
PY
}
# User 1004 with a template of the finger the reader will press.
TARVIK_SUBSTITUTE_FINGER=4 TARVIK_SUBSTITUTE_PRESS=5 "$bin/tarvik" capture "$work/enrolled.fim" >/dev/null
site POST /api/users '{"id": 1004, "name": "Grace Hopper", "display_text": "HELLO GRACE"}' >/dev/null
site POST /api/users/1004/templates "{\"sample\": 0, \"data\": \"$(od -An -v -tx1 "$work/enrolled.fim" | tr -d ' \n')\"}" \
  >/dev/null
for _ in $(seq 100); do
  [ "$(site GET /api/events?limit=1000 | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["events"]))')" \
    -ge 50 ] && break
  sleep 0.1
done
sleep 1  # the server worker takes up the new template
echo
echo "\$ tarvik-reader-emulator --push 127.0.0.1:$server_port --template press.fim"
"$bin/tarvik-reader-emulator" --push "127.0.0.1:$server_port" --template "$work/press.fim"
echo
echo "GET http://127.0.0.1:$http_port/api/readers and /api/events:"
site GET /api/readers | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    print("  %-10s %-8s events waiting on it: %s" % (r["name"], r["state"], r["events_waiting"]))'
site GET /api/events?limit=1000 | python3 -c '
import json, sys
events = json.load(sys.stdin)["events"]
print("  %d events stored, %d of them identifications" % (len(events), sum(e["kind"] == "identification" for e in events)))'
echo
echo "The image is in ./fingerprint.png."
echo "The site's page: http://127.0.0.1:$http_port/ (changes need the token $token)"
if [ -t 0 ]; then
  read -r -p "Press Enter to stop the service. "
fi
