# Shared by the tool tests: a scratch folder, emulators started in the
# background and ended on exit, and checks of a command's exit code.
# Set EMULATOR before calling start.
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A port the system has free now.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Starts an emulator with the given options (always with --tcp); sets SERIAL
# and TCP.
start() {
  local out=$work/emulator.$RANDOM
  "$EMULATOR" "$@" >"$out" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 250); do grep -q '^tcp' "$out" 2>/dev/null && break; sleep 0.02; done
  SERIAL=$(awk '/^serial/{print $2}' "$out")
  TCP=$(awk '/^tcp/{print $2}' "$out")
}

# expect CODE DESCRIPTION -- command...: the exit code, output in $work/out
# and $work/err.
expect() {
  local code=$1 what=$2
  shift 3
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$code" ] || fail "$what: exit $got, expected $code ($(cat "$work/err"))"
}

# The end of a test script: its verdict as the exit code.
finish() {
  [ "$failures" -eq 0 ] && echo "$1"
  exit "$failures"
}
