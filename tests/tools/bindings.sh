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
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "bindings: Python"
TARVIK_LIBRARY=$bin/libtarvik.so.0 TARVIK_EMULATOR=$bin/tarvik-reader-emulator \
  python3 -m unittest discover -s "$here/bindings/python/tests"

# One emulator for the other two, over TCP.
"$bin/tarvik-reader-emulator" --tcp 0 --address 1 --address 2 --mobile 2 --events 3 >"$work/emulator.out" &
emulator_pid=$!
for _ in $(seq 100); do
  grep -q '^tcp ' "$work/emulator.out" && break
  sleep 0.05
done
port=$(sed -n 's/^tcp .*:\([0-9]*\)$/\1/p' "$work/emulator.out")
[ -n "$port" ] || { echo "the emulator did not start"; exit 1; }

echo "bindings: C#"
mcs -nologo -out:"$work/BindingTest.exe" "$here/bindings/csharp/TarvikNative.cs" "$here/bindings/csharp/Reader.cs" \
  "$here/bindings/csharp/tests/BindingTest.cs"
LD_LIBRARY_PATH=$bin mono "$work/BindingTest.exe" "$port"

echo "bindings: Pascal"
mkdir -p "$work/pascal"
fpc -v0 -FU"$work/pascal" -Fu"$here/bindings/pascal" -Fl"$bin" -o"$work/binding_test" \
  "$here/bindings/pascal/tests/binding_test.pas" >/dev/null
LD_LIBRARY_PATH=$bin "$work/binding_test" "$port"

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
