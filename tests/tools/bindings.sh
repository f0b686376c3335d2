#!/bin/bash
# Runs the Python, C# and Pascal bindings against the reader emulator of a
# (non-sanitised) build tree: the Python tests over TCP and a pty, the C#
# program built with Mono's compiler, the Pascal program with Free Pascal.
#   bindings.sh BUILD_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)/bin
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-bindings.XXXXXX")
emulator_pid=
cleanup() {
  [ -n "$emulator_pid" ] && kill $emulator_pid 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "bindings: Python"
TARVIK_LIBRARY=$bin/libtarvik.so.0 TARVIK_EMULATOR=$bin/tarvik-reader-emulator \
  LD_LIBRARY_PATH=$bin/../substitute-sdk python3 -m unittest discover -s "$here/bindings/python/tests"

# The README's install line, offline, into a fresh virtual environment of
# Debian's Python (whose setuptools and wheel build the package), from a
# copy so that the build leaves nothing in the tree.
echo "bindings: Python, installed without network"
cp -r "$here/bindings/python" "$work/python-source"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install -q --no-index --no-build-isolation "$work/python-source"
(cd "$work" && TARVIK_LIBRARY=$bin/libtarvik.so.0 "$work/venv/bin/python" -c \
  "import tarvik, sys; assert tarvik.__file__.startswith(sys.prefix), tarvik.__file__; assert tarvik.lib.BioPing(0) == 0")

# Emulators for the other two, over TCP: A with readers 1 and 2 (2 mobile)
# and 3 events, B with 9 events, and a lossy one whose 600 events come
# with every fourth reply dropped.
emulator_pids=()
start_emulator() {  # NAME ARGUMENTS...: sets port_NAME
  local name=$1
  shift
  "$bin/tarvik-reader-emulator" --tcp 0 "$@" >"$work/$name.out" &
  emulator_pids+=($!)
  emulator_pid="${emulator_pids[*]}"
  for _ in $(seq 100); do
    grep -q '^tcp ' "$work/$name.out" && break
    sleep 0.05
  done
  local port
  port=$(sed -n 's/^tcp .*:\([0-9]*\)$/\1/p' "$work/$name.out")
  [ -n "$port" ] || { echo "the emulator $name did not start"; exit 1; }
  printf -v "port_$name" '%s' "$port"
}
start_emulator a --address 1 --address 2 --mobile 2 --events 3
start_emulator b --address 1 --events 9
start_emulator lossy --address 1 --events 600 --drop-every 4
port=$port_a
sdk=$bin/../substitute-sdk

echo "bindings: C#"
# The binding as its assembly with the dllmap beside it, and a library path
# that holds only the versioned libtarvik.so.0, as an installed system does.
cs=$here/bindings/csharp
mkdir -p "$work/csharp/native"
ln -s "$bin/libtarvik.so.0" "$work/csharp/native/libtarvik.so.0"
mcs -nologo -warnaserror+ -nowarn:1591 -target:library -out:"$work/csharp/TarvikBinding.dll" \
  -doc:"$work/csharp/TarvikBinding.xml" "$cs/TarvikNative.cs" "$cs/Reader.cs" "$cs/Server.cs"
cp "$cs/TarvikBinding.dll.config" "$work/csharp/"
mcs -nologo -r:"$work/csharp/TarvikBinding.dll" -out:"$work/csharp/BindingTest.exe" "$cs/tests/BindingTest.cs"
LD_LIBRARY_PATH=$work/csharp/native:$sdk mono "$work/csharp/BindingTest.exe" "$port_a" "$port_b" "$port_lossy" \
  "$bin/tarvik-reader-emulator" "$here/tests/tools/check_download.py" "$cs/Tarvik.csproj"

echo "bindings: Pascal"
kill "${emulator_pids[2]}"
start_emulator lossy --address 1 --events 600 --drop-every 4
# Readers as A and B were at the start: the C# test changes theirs.
start_emulator pascal_a --address 1 --address 2 --mobile 2 --events 3
start_emulator pascal_b --address 1 --events 9
# Linked and run against a folder that holds only the versioned
# libtarvik.so.0: Free Pascal would ask the linker for -ltarvik, so the
# name is substituted (the unit links the C library, which the
# substitution needs) and the library named whole.
mkdir -p "$work/pascal" "$work/pascal/native"
ln -s "$bin/libtarvik.so.0" "$work/pascal/native/libtarvik.so.0"
fpc -v0 -FU"$work/pascal" -Fu"$here/bindings/pascal" -Fl"$work/pascal/native" -XLAtarvik.so.0=c \
  -k-l:libtarvik.so.0 -o"$work/binding_test" "$here/bindings/pascal/tests/binding_test.pas" >/dev/null
grep -q 'NEEDED.*\[libtarvik\.so\.0\]' <<<"$(readelf -d "$work/binding_test")" ||
  { echo "the Pascal program does not need libtarvik.so.0"; exit 1; }
# A port the system has free now (the program listens on it).
server_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
LD_LIBRARY_PATH=$work/pascal/native:$sdk "$work/binding_test" "$port_pascal_a" "$port_pascal_b" "$port_lossy" "$server_port" \
  "$bin/tarvik-reader-emulator" "$here/tests/tools/check_download.py" "$work/pascal" &
pascal=$!
# The reader pushes its template once the program listens.
head -c 404 /dev/zero >"$work/finger.fim"
for _ in $(seq 100); do
  "$bin/tarvik-reader-emulator" --push "127.0.0.1:$server_port" --template "$work/finger.fim" >"$work/pushed.out" \
    2>/dev/null && break
  sleep 0.1
done
grep -q 'display: "WELCOME PASCAL' "$work/pushed.out" || { echo "the pushed request: $(cat "$work/pushed.out")"; exit 1; }
wait $pascal

echo "bindings: the README's example"
out=$(PYTHONPATH=$here/bindings/python TARVIK_LIBRARY=$bin/libtarvik.so.0 \
  python3 "$here/bindings/python/examples/events.py" 127.0.0.1 "$port" 1)
grep -q "event" <<<"$out" || { echo "the example printed: $out"; exit 1; }

# Every README snippet marked with its file is part of that file (lines
# compared without their indentation).
python3 - "$here" <<'PY'
import re, sys
root = sys.argv[1]
readme = open(f"{root}/README.md").read()
snippets = re.findall(r"<!-- snippet: (\S+) -->\n```\w*\n(.*?)```", readme, re.S)
assert snippets, "no snippets found"
for path, body in snippets:
    want = [line.strip() for line in body.strip("\n").split("\n")]
    have = [line.strip() for line in open(f"{root}/{path}").read().split("\n")]
    if not any(have[i:i + len(want)] == want for i in range(len(have))):
        sys.exit(f"README: the snippet of {path} is not in that file")
print(f"bindings: the README's {len(snippets)} snippets are in their tested files")
PY
