#!/bin/bash
# A tour of Tarvik without hardware: the reader emulator plays two readers
# (1, and 2 a mobile reader with an image) on a serial pty and on TCP, and
# the tarvik tool drives them through the library, showing the frames.
set -euo pipefail
bin=$("$(dirname "$0")/release-build.sh" tarvik tarvik-cli tarvik-reader-emulator NBioBSP NImgConv)
# The substitute fingerprint SDK (a simulated scanner) of the build tree.
export LD_LIBRARY_PATH="$bin/../substitute-sdk${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
work=$(mktemp -d)
"$bin/tarvik-reader-emulator" --pty --tcp 0 --address 1 --address 2 --mobile 2 --events 4 >"$work/where" &
emulator=$!
trap 'kill $emulator 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q '^tcp' "$work/where" 2>/dev/null && break; sleep 0.05; done
serial=$(awk '/^serial/{print $2}' "$work/where")
tcp=$(awk '/^tcp/{print $2}' "$work/where")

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
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$bin/tarvik" serve --port "$port" --database "$db" --count 1 &
server=$!
sleep 0.3
echo
echo "\$ tarvik-reader-emulator --push 127.0.0.1:$port --template press.fim --address 2"
"$bin/tarvik-reader-emulator" --push "127.0.0.1:$port" --template "$work/press.fim" --address 2
wait $server
echo
echo "The image is in ./fingerprint.png."
