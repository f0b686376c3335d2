#!/bin/bash
# The tool against a reader whose replies come late, get lost or damaged.
# Downloads with --delete, run after run until one ends with the reader
# empty, must write every event in order, and one twice only where a run
# said the delete of its page went unconfirmed. A late reply is never
# taken for the reply of the command after it.
#   cli_download_faults.sh BIN_DIR
set -uo pipefail
bin=$1
EMULATOR=$bin/tarvik-reader-emulator
. "$(dirname "$0")/emulator_harness.sh"
check=$(dirname "$0")/check_download.py

timeout=200
"$EMULATOR" --events 3000 --list-events >"$work/expected"

# download pty|tcp FAULT...: repeated downloads from an emulator with the
# fault until a run exits 0, then the lines they wrote checked.
download() {
  local transport=$1 what="$*" run code
  shift
  start --pty --tcp 0 --events 3000 "$@"
  local tool=("$bin/tarvik" --timeout "$timeout" --retries 3)
  if [ "$transport" = pty ]; then tool+=(--serial "$SERIAL" --baud 256000); else tool+=(--tcp "$TCP"); fi
  : >"$work/got"
  : >"$work/said"
  for run in $(seq 40); do
    "${tool[@]}" events --delete --format csv >>"$work/got" 2>"$work/run"
    code=$?
    cat "$work/run" >>"$work/said"
    if grep -q "delete unconfirmed" "$work/run" && [ "$code" -ne 3 ]; then
      fail "$what: a delete unconfirmed exits 3, not $code"
    fi
    [ "$code" -eq 0 ] && break
  done
  [ "$code" -eq 0 ] || { fail "$what: the reader not empty after $run runs: $(tail -3 "$work/said")"; return; }
  local admitted
  admitted=$(grep -o 'delete unconfirmed: the reply to deleting the [0-9]* events' "$work/said" |
    awk '{n += $(NF - 1)} END {print n + 0}')
  python3 "$check" "$work/expected" "$work/got" --admitted "$admitted" >"$work/checked" ||
    fail "$what: $(cat "$work/checked")"
  # The summaries count what was written.
  local said
  said=$(sed -n 's/^tarvik: events: \([0-9]*\) downloaded and deleted\(; \([0-9]*\) written before the failure\)\{0,1\}$/\1 \3/p' \
    "$work/said" | awk '{n += ($2 == "" ? $1 : $2)} END {print n + 0}')
  [ "$said" -eq "$(grep -vc '^reader' "$work/got")" ] || fail "$what: the summaries say $said events written"
  runs=$run
}

download tcp --late-every 5 --late-ms 300
download pty --late-every 5 --late-ms 300
download pty --late-every 4 --late-ms 500 --delay-ms 20
download tcp --late-every 4 --late-ms 200
download tcp --drop-every 7
download pty --drop-every 6
download tcp --corrupt-every 6
# Every reply later than the time-out, though within twice it: each is
# taken while the link settles, as nothing else was asked meanwhile, so one
# run downloads everything.
download tcp --delay-ms 300
[ "$runs" -eq 1 ] || fail "a reader slower than the time-out: $runs runs"

# Every reply late: a command that gave up leaves its reply to arrive on
# the line while the next command waits for its own. Each row: the exit
# code, what is tried, the command that gives up, the one after it, and
# what the latter must say.
while IFS='|' read -r code what first then expected; do
  [ -z "$code" ] && continue
  # The first command gives up (its wait and the quiet after it end well
  # before its reply comes), the second waits long enough for its own.
  start --pty --tcp 0 --address 1 --address 2 --mobile 2 --events 300 --delay-ms 450
  s=("$bin/tarvik" --serial "$SERIAL" --baud 256000)
  read -r -a a <<<"$first"
  read -r -a b <<<"${then//@WORK@/$work}"
  "${s[@]}" --timeout 50 "${a[@]}" >/dev/null 2>&1
  expect "$code" "$what" -- "${s[@]}" --timeout 2000 --trace "${b[@]}"
  grep -q "$expected" "$work/out" "$work/err" || fail "$what: $(head -4 "$work/out"; head -4 "$work/err")"
  [ "$code" -eq 0 ] || ! grep -q '^1,' "$work/out" || fail "$what: events printed from a reply not asked for"
done <<'ROWS'
0|the log status after a delete that gave up|user delete 5|log-status|^value_a  300$
0|the log status passes over the delete's reply|user delete 5|log-status|passed over
0|the firmware after a buzzer that gave up|buzzer|firmware|^firmware  2.15$
6|a late page holding more than asked|events|events --max 5 --format csv|not the one asked for
6|an image after a late reply of a code its mode chooses|--address 2 events|--address 2 image @WORK@/x.png|wrong layout
0|the image asked again once the line settled|--address 2 events|--address 2 --retries 1 image @WORK@/y.png|saved to
ROWS
[ ! -e "$work/x.png" ] && [ -s "$work/y.png" ] || fail "the image written only when it came on time"

finish "the download lost nothing and every late reply was passed over"
