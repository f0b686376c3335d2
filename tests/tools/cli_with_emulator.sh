#!/bin/bash
# The tarvik tool against the reader emulator, over a pty and over TCP:
# answers, the event download with --delete, a user round trip, the image,
# and the exit codes of each failure.
#   cli_with_emulator.sh BIN_DIR
set -uo pipefail
bin=$1
EMULATOR=$bin/tarvik-reader-emulator
. "$(dirname "$0")/emulator_harness.sh"

start --pty --tcp 0 --address 1 --address 2 --mobile 2 --events 5 --unknown 40
t=("$bin/tarvik" --tcp "$TCP")
s=("$bin/tarvik" --serial "$SERIAL" --baud 115200)

expect 0 "status over the pty" -- "${s[@]}" status
grep -q "^status  0$" "$work/out" || fail "status text: $(cat "$work/out")"
expect 0 "events over TCP" -- "${t[@]}" events --format csv
[ "$(grep -c '^1,' "$work/out")" -eq 5 ] || fail "five events listed: $(cat "$work/out")"
expect 0 "events --delete downloads everything once" -- "${t[@]}" events --delete --format csv
[ "$(grep -c '^1,' "$work/out")" -eq 5 ] || fail "five events downloaded"
expect 0 "nothing left after --delete" -- "${s[@]}" events --delete --format csv
[ "$(grep -c '^1,' "$work/out")" -eq 0 ] || fail "events repeated after --delete"
expect 0 "user add" -- "${t[@]}" user add 1000 --name JOHN --attributes 1 2 3 4
expect 0 "user show" -- "${s[@]}" user show 1000
grep -q '^block       JOHN' "$work/out" || fail "user read back: $(cat "$work/out")"
expect 7 "user show of an unknown user" -- "${t[@]}" user show 4242
head -c 404 /dev/urandom >"$work/t1"; head -c 404 /dev/urandom >"$work/t2"
expect 0 "pattern put" -- "${t[@]}" pattern put 1000 "$work/t1" "$work/t2"
expect 0 "pattern get" -- "${t[@]}" pattern get 1000 "$work/back"
cmp -s "$work/t1" "$work/back-1.fim" && cmp -s "$work/t2" "$work/back-2.fim" || fail "templates round trip"
expect 0 "time" -- "${t[@]}" time
expect 0 "image as PNG" -- "${t[@]}" --address 2 image "$work/image.png"
[ "$(head -c 4 "$work/image.png" | tail -c 3)" = "PNG" ] || fail "PNG signature"
expect 5 "error reply" -- "${t[@]}" firmware
grep -q "error code 01" "$work/err" || fail "error reply message: $(cat "$work/err")"
expect 3 "no reply from an absent reader" -- "${t[@]}" --address 9 --timeout 200 status
expect 2 "a port that cannot be opened" -- "$bin/tarvik" --serial /dev/tarvik-none status
expect 2 "a refused connection" -- "$bin/tarvik" --tcp 127.0.0.1:1 status
grep -q "Connection refused (socket error 111)" "$work/err" || fail "refusal message: $(cat "$work/err")"
expect 0 "trace shows both frames" -- "${t[@]}" --trace lock

grep -q '^>> \[012021\]' "$work/err" && grep -q '^<< {01200021}' "$work/err" || fail "trace: $(cat "$work/err")"

# Lists for serve --users that must be refused: a text beyond the display,
# a user twice.
printf 'code,text\n7,%s\n' "$(printf 'A%.0s' {1..50})" >"$work/long.csv"
printf '7,SEVEN\n8,EIGHT\n7,AGAIN\n' >"$work/twice.csv"

# The command line is checked before anything is sent. Each row: the exit
# code, what is tried, the arguments (@TCP@: the emulator's address,
# @WORK@: the scratch folder), and words the error must hold, if any.
while IFS='|' read -r code what args says; do
  [ -z "$code" ] && continue
  read -r -a argv <<<"${args//@TCP@/$TCP}"
  argv=("${argv[@]//@WORK@/$work}")
  expect "$code" "$what" -- "$bin/tarvik" "${argv[@]}"
  [ -z "$says" ] || grep -qF -- "${says//@WORK@/$work}" "$work/err" || fail "$what: message $(cat "$work/err")"
done <<'ROWS'
1|a word that names no command|bogus
1|a baud rate the library does not set|--serial /dev/null --baud 12345 status
1|--tcp without a port|--tcp 127.0.0.1 status
1|--tcp with a port beyond 65535|--tcp 127.0.0.1:99999 status
1|--serial and --tcp together|--serial /dev/null --tcp 127.0.0.1:1 status
1|a negative user code|--tcp @TCP@ user add -5
1|a user code beyond 16 bits|--tcp @TCP@ user show 70000
1|a relay time beyond a byte|--tcp @TCP@ relay --time 300
1|a buzzer amount beyond a byte|--tcp @TCP@ buzzer --amount 1000
1|a negative parameter value|--tcp @TCP@ param set 3 -1
1|a parameter value beyond a byte|--tcp @TCP@ param set 3 70000
1|a configuration byte beyond a byte|--tcp @TCP@ config set 300 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24
1|too few configuration bytes|--tcp @TCP@ config set 1 2 3
1|a name longer than the user block|--tcp @TCP@ user add 5 --name ABCDEFGHIJKLMNOPQ
1|a name beyond ASCII|--tcp @TCP@ user add 5 --name Olá|byte C3 is not printable ASCII; write it as \xC3
1|a backslash that starts no escape|--tcp @TCP@ user add 5 --name A\q|a backslash starts \\ (a backslash) or \xHH
1|a name of 17 bytes once its escapes are read|--tcp @TCP@ user add 5 --name ABCDEFGHIJKLMNOP\x41|at most 16 bytes, not 17
1|one template file without the other|--tcp @TCP@ user add 5 --templates @WORK@/t1|--templates requires --templates2
1|a reply time-out of 0|--timeout 0 status|not in range 1 to 600000
1|an enrolment under a negative user|enrol -1 --database @WORK@/x.db|not in range 0 to 65535
1|a database sample under a user beyond 16 bits|database add @WORK@/x.db 70000 @WORK@/t1|not in range 0 to 65535
1|a raw image without pixels|convert raw @WORK@/t1 0 10 @WORK@/x.fim|not in range 1 to 4096
1|a serve list whose text does not fit the display|serve --port 0 --users @WORK@/long.csv|line 2: the text has 50 characters; the display shows 32
1|a serve list with a user twice|serve --port 0 --users @WORK@/twice.csv|line 3: user 7 again (line 1 has it already)
1|an identifier that is not hexadecimal|--tcp @TCP@ user add 5 --identifier 0000000000000000000G
1|a display text longer than 32|--tcp @TCP@ display 123456789012345678901234567890123
1|a server port beyond 65535|serve --port 70000
8|an import file that does not exist|--tcp @TCP@ user import @WORK@/none.csv
9|serve with a database but no SDK|serve --port 0 --database @WORK@/none.db|the scanner SDK (libNBioBSP.so) cannot be loaded
0|global options after the command|log-status --tcp @TCP@
1|an image name that is no picture format|--tcp @TCP@ --address 2 image @WORK@/x.jpg
0|an image name in capitals|--tcp @TCP@ --address 2 image @WORK@/upper.PNG
8|an image into a folder that does not exist|--tcp @TCP@ --address 2 image /no/such/dir/x.png
7|an image from a reader that keeps none|--tcp @TCP@ --address 1 image @WORK@/none.png
7|the log status of a mobile reader|--tcp @TCP@ --address 2 log-status
1|display text beyond ASCII|--tcp @TCP@ display Olá
0|display text beyond ASCII sent as it is|--tcp @TCP@ display --raw Olá
0|the version|--version
0|config as JSON|--tcp @TCP@ config get --format json
0|a parameter as CSV|--tcp @TCP@ param get 3 --format csv
0|the smart card's number as JSON|--tcp @TCP@ card read --format json
ROWS
"$bin/tarvik" --tcp "$TCP" time --format csv >"$work/out"
[ "$(head -1 "$work/out")" = "reader,date,time,sent_as" ] || fail "time as CSV: $(cat "$work/out")"
"$bin/tarvik" --tcp "$TCP" user show 1000 --format json >"$work/out"
grep -q '^{"reader":1,"user":1000,"attributes":\[1,2,3,4\],"identifier":"[0-9]*","block":"JOHN *"}$' "$work/out" ||
  fail "user show as JSON: $(cat "$work/out")"
"$bin/tarvik" --tcp "$TCP" log-status --format csv >"$work/out"
[ "$(head -1 "$work/out")" = "reader,value_a,value_b" ] || fail "log-status as CSV: $(cat "$work/out")"
[ ! -e "$work/none.png" ] || fail "no file is left behind when no image came"
"$bin/tarvik" bogus 2>"$work/err"; grep -q "'bogus' is not a command" "$work/err" || fail "unknown command message"
"$bin/tarvik" --help >"$work/out"
grep -q '=19200' "$work/out" && grep -q '^Exit codes:' "$work/out" || fail "help shows defaults and exit codes"
# The manual's exit codes are --help's, and every command and positional
# of --help says what it is.
python3 - "$bin/tarvik" "$(dirname "$0")/../../tools/tarvik-cli/tarvik.1" <<'PY' || fail "help and manual"
import re, subprocess, sys
tool, manual = sys.argv[1], sys.argv[2]
def run(*words):
    return subprocess.run([tool, *words, "--help"], capture_output=True, text=True).stdout
def section(text, name):
    lines = text.split(name + ":\n", 1)[1].splitlines() if name + ":\n" in text else []
    return [l for l in lines[:next((i for i, l in enumerate(lines) if l and not l.startswith(" ")), len(lines))]]
def entries(lines):
    # A name at column 2; its words from column 30, on its line or below it.
    got = []
    for line in lines:
        if re.match(r"^  \S", line):
            got.append([line.split()[0], line[30:].strip() if len(line) > 30 and line[29] == " " else ""])
        elif got and line.startswith(" " * 30):
            got[-1][1] += line.strip()
    return got
bad = []
def walk(path):
    text = run(*path)
    for name, words in entries(section(text, "Positionals")):
        if not words:
            bad.append(f"'{' '.join(path)}': positional {name} without words")
    for name, words in entries(section(text, "Subcommands")):
        if not words or words == " ".join(path[-1:] + [name]):
            bad.append(f"'{' '.join(path + [name])}' without words")
        walk(path + [name])
walk([])
help_codes = [l.split(None, 1) for l in section(run(), "Exit codes") if l.strip()]
page = open(manual).read().split(".SH EXIT STATUS\n", 1)[1].split(".PP", 1)[0]
man_codes = [[m[0], m[1].replace("\\-", "-")] for m in re.findall(r"\.TP\n\.B (\d+)\n(.*)\n", page)]
if help_codes != man_codes or not help_codes:
    bad.append(f"exit codes: --help {help_codes}, manual {man_codes}")
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
size=$(stat -c %s "$work/upper.PNG" 2>/dev/null || echo 0)
[ "$size" -gt 0 ] && [ "$size" -lt 60000 ] || fail "the PNG is compressed ($size bytes for 78000 pixels)"

# Users in and out as CSV.
printf 'code,attribute1,attribute2,attribute3,attribute4,identifier,block\n2001,1,2,3,4,00000000000000002001,ANNA\n2002,0,0,0,9,0000000000000000200a,"BO, B"\n' >"$work/users.csv"
expect 0 "user import" -- "$bin/tarvik" --tcp "$TCP" user import "$work/users.csv"
grep -q "2 of 2 users added" "$work/err" || fail "import summary: $(cat "$work/err")"
expect 0 "user export" -- "$bin/tarvik" --tcp "$TCP" user export "$work/back.csv" --from 2000 --to 2010
[ "$(grep -c '^200[12],' "$work/back.csv")" -eq 2 ] && grep -q '^2002,0,0,0,9,0000000000000000200A,"BO, B ' "$work/back.csv" ||
  fail "export: $(cat "$work/back.csv")"
expect 0 "the export imports again" -- "$bin/tarvik" --tcp "$TCP" user import "$work/back.csv"
printf '12,1,2,3,300,00000000000000000010,X\n' >"$work/bad.csv"
expect 1 "an import line that is wrong sends nothing" -- "$bin/tarvik" --tcp "$TCP" user import "$work/bad.csv"
grep -q "line 1: an attribute is 0 to 255" "$work/err" || fail "import check: $(cat "$work/err")"
# As a spreadsheet saves it: a byte-order mark, ';' between fields, CR LF.
printf '\xEF\xBB\xBFcode;attribute1;attribute2;attribute3;attribute4;identifier;block\r\n2003;5;6;7;8;00000000000000002003;"CARL; C"\r\n' \
  >"$work/sheet.csv"
expect 0 "a spreadsheet's CSV" -- "$bin/tarvik" --tcp "$TCP" user import "$work/sheet.csv"
expect 0 "its user" -- "$bin/tarvik" --tcp "$TCP" user show 2003
grep -q '^block       CARL; C' "$work/out" && grep -q '^attributes  5 6 7 8' "$work/out" || fail "sheet: $(cat "$work/out")"

# The block's bytes, one rule in every format: printable ASCII as it is, a
# backslash doubled, any other byte as \xHH; an export imports as the
# same blocks.
expect 0 "a name with a byte beyond ASCII" -- "$bin/tarvik" --tcp "$TCP" user add 2004 --name 'CAF\xC9 \\ A'
"$bin/tarvik" --tcp "$TCP" user show 2004 >"$work/out"
grep -qF 'block       CAF\xC9 \\ A      ' "$work/out" || fail "block as a table: $(cat "$work/out")"
"$bin/tarvik" --tcp "$TCP" user show 2004 --format csv >"$work/out"
tail -1 "$work/out" | grep -qF ',CAF\xC9 \\ A      ' || fail "block as CSV: $(cat "$work/out")"
"$bin/tarvik" --tcp "$TCP" user show 2004 --format json >"$work/out"
python3 -c 'import json,sys; sys.exit(json.load(open(sys.argv[1]))["block"] != "CAF\\xC9 \\\\ A" + 8 * " ")' "$work/out" ||
  fail "block as JSON: $(cat "$work/out")"
expect 0 "the users exported" -- "$bin/tarvik" --tcp "$TCP" user export "$work/first.csv" --from 2000 --to 2010
grep -qF '2004,0,0,0,0,00000000000000000000,"CAF\xC9 \\ A        "' "$work/first.csv" || fail "block exported: $(cat "$work/first.csv")"
first=$TCP
start --tcp 0
expect 0 "imported into another reader" -- "$bin/tarvik" --tcp "$TCP" user import "$work/first.csv"
expect 0 "and exported from it" -- "$bin/tarvik" --tcp "$TCP" user export "$work/second.csv" --from 2000 --to 2010
cmp -s "$work/first.csv" "$work/second.csv" || fail "export, import, export: $(diff "$work/first.csv" "$work/second.csv")"
TCP=$first

# An import checks every line and names each wrong one (the first 20, then
# a count), a user twice among them; then nothing is sent.
{
  echo 'code,attribute1,attribute2,attribute3,attribute4,identifier,block'
  echo '2101,0,0,0,0,00000000000000000000,FIRST'
  echo '2102,0,0,0,0,00000000000000000000,"OPEN'
  echo '2101,0,0,0,0,00000000000000000000,AGAIN'
  echo '2103,0,0,0,0,00000000000000000000,AB"C'
  for i in $(seq 25); do echo "x$i,0,0,0,0,00000000000000000000,BAD"; done
} >"$work/faults.csv"
expect 1 "an import with many wrong lines" -- "$bin/tarvik" --tcp "$TCP" user import "$work/faults.csv"
for says in "line 3: the quote that opens field 7 is not closed" "line 4: user 2101 again (line 2 has it already)" \
  "line 5: a quote inside field 7, which does not begin with one" "line 21: the code is 0 to 65535, not 'x16'" \
  "8 more wrong lines not shown" "28 wrong lines in" "nothing was sent"; do
  grep -qF "$says" "$work/err" || fail "import faults: '$says' not in $(cat "$work/err")"
done
grep -q "line 22:" "$work/err" && ! grep -q "line 23:" "$work/err" || fail "the first 20 wrong lines shown"
expect 7 "nothing of a wrong list sent" -- "$bin/tarvik" --tcp "$TCP" user show 2101

# A file the tool writes is written beside its name and renamed over it
# once complete: an interruption or a failure leaves what was there. Each
# row: how the command ends (int: SIGINT after a while), its exit code,
# what is tried, the file, the arguments.
start --tcp 0 --address 1 --address 2 --mobile 2 --delay-ms 40
while IFS='|' read -r how code what file args; do
  [ -z "$how" ] && continue
  printf 'WHAT WAS THERE\n' >"$work/$file"
  read -r -a argv <<<"${args//@TCP@/$TCP}"
  argv=("${argv[@]//@WORK@/$work}")
  if [ "$how" = int ]; then
    set -m  # a job of its own, which does not ignore SIGINT
    "$bin/tarvik" "${argv[@]}" >"$work/out" 2>"$work/err" &
    set +m
    job=$!
    sleep 0.5
    kill -INT "$job"
    wait "$job"
    got=$?
    [ "$got" -eq "$code" ] || fail "$what: exit $got, expected $code"
  else
    expect "$code" "$what" -- "$bin/tarvik" "${argv[@]}"
  fi
  [ "$(cat "$work/$file")" = "WHAT WAS THERE" ] || fail "$what: $file replaced ($(head -c 80 "$work/$file"))"
  [ -z "$(ls "$work/$file".tmp* 2>/dev/null)" ] || fail "$what: a temporary file left: $(ls "$work/$file".tmp*)"
done <<'ROWS'
int|130|an export interrupted|kept.csv|--tcp @TCP@ user export @WORK@/kept.csv
ran|3|an export whose reader does not answer|kept.csv|--tcp @TCP@ --address 9 --timeout 20 user export @WORK@/kept.csv
ran|7|an image from a reader that keeps none|kept.png|--tcp @TCP@ --address 1 image @WORK@/kept.png
ROWS

# A reader holding more events than one request brings.
start --tcp 0 --events 600
expect 0 "events without --delete" -- "$bin/tarvik" --tcp "$TCP" events --format csv
[ "$(grep -c '^1,' "$work/out")" -eq 255 ] && grep -q "255 read of the 600 the reader holds" "$work/err" ||
  fail "the oldest 255, and a word on the rest: $(cat "$work/err")"
expect 0 "exactly --max events" -- "$bin/tarvik" --tcp "$TCP" events --delete --max 300 --format csv
[ "$(grep -c '^1,' "$work/out")" -eq 300 ] || fail "300 events: $(grep -c '^1,' "$work/out")"
expect 0 "every event, page by page" -- "$bin/tarvik" --tcp "$TCP" events --delete --format json
[ "$(grep -c '"reader"' "$work/out")" -eq 300 ] && grep -q "300 downloaded" "$work/err" || fail "the other 300"
start --tcp 0 --corrupt-every 1
expect 4 "checksum error" -- "$bin/tarvik" --tcp "$TCP" status
grep -q "checksum error" "$work/err" || fail "checksum message"
start --tcp 0 --drop-every 1
expect 3 "dropped reply" -- "$bin/tarvik" --tcp "$TCP" --timeout 200 status
start --tcp 0 --drop-every 2
"$bin/tarvik" --tcp "$TCP" status >/dev/null 2>&1  # the first reply; the second is dropped
expect 0 "a read sent again when its reply was lost" -- "$bin/tarvik" --tcp "$TCP" --timeout 200 --retries 2 firmware
grep -q "sent again" "$work/err" || fail "retry: $(cat "$work/err")"
# A page of 255 events takes 4.3 s at 9600 baud: the wait grows with it.
start --pty --tcp 0 --events 300 --pace-baud 9600
expect 0 "a page at 9600 baud" -- "$bin/tarvik" --serial "$SERIAL" --baud 9600 --timeout 1000 events --format csv
[ "$(grep -c '^1,' "$work/out")" -eq 255 ] || fail "255 events at 9600 baud: $(cat "$work/err")"
start --pty --tcp 0 --chunk 3 --pace-baud 115200
expect 0 "reply in 3-character pieces, paced" -- "$bin/tarvik" --tcp "$TCP" config get
expect 0 "the same on the pty" -- "$bin/tarvik" --serial "$SERIAL" config get --format csv
grep -q '^1,1,2,3,' "$work/out" || fail "config over chunks: $(cat "$work/out")"

# The host's fingerprint work on the substitute SDK's simulated scanner,
# and a reader pushing a fingerprint to the tool's server.
export LD_LIBRARY_PATH="$bin/../substitute-sdk${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
db=$work/users.db
expect 0 "scanner" -- "$bin/tarvik" scanner
TARVIK_SUBSTITUTE_FINGER=3 expect 0 "enrol" -- "$bin/tarvik" enrol 1003 --database "$db"
grep -q '^user 1003 enrolled: finger 1 sample 0, finger 1 sample 1$' "$work/out" || fail "sample text: $(cat "$work/out")"
expect 0 "database count" -- "$bin/tarvik" database count "$db"
grep -q "^2 samples" "$work/out" || fail "count: $(cat "$work/out")"
TARVIK_SUBSTITUTE_FINGER=3 TARVIK_SUBSTITUTE_PRESS=5 expect 0 "capture" -- "$bin/tarvik" capture "$work/press.fim"
expect 0 "convert to the 400-byte form" -- "$bin/tarvik" convert fim01-to-fim10 "$work/press.fim" "$work/press.f10"
expect 0 "and back" -- "$bin/tarvik" convert fim10-to-fim01 "$work/press.f10" "$work/back.fim"
cmp -s "$work/press.fim" "$work/back.fim" || fail "conversions round trip"
TARVIK_SUBSTITUTE_FINGER=3 expect 0 "verify the same finger" -- "$bin/tarvik" verify "$work/press.fim"
TARVIK_SUBSTITUTE_FINGER=8 expect 7 "verify another finger" -- "$bin/tarvik" verify "$work/press.fim"
port=$(free_port)
"$bin/tarvik" serve --port "$port" --database "$db" --count 1 >"$work/served" 2>&1 &
server=$!
sleep 0.3
expect 0 "a reader pushes the fingerprint" -- "$EMULATOR" --push "127.0.0.1:$port" --template "$work/press.fim"
grep -q 'display: "WELCOME USER 1003' "$work/out" || fail "identified: $(cat "$work/out") $(cat "$work/served")"
wait $server || fail "serve: $(cat "$work/served")"
grep -q '"kind":"identification"' "$work/served" && fail "table output by default"
grep -q '^kind identification  reader 1  remote 127.0.0.1  user 1003' "$work/served" || fail "served: $(cat "$work/served")"
# With a user list as a spreadsheet writes it (the reader user import
# uses), as JSON lines.
printf '\xEF\xBB\xBFcode;text\r\n1003;"HELLO ADA"\r\n' >"$work/names.csv"
port=$(free_port)
"$bin/tarvik" serve --port "$port" --database "$db" --users "$work/names.csv" --count 1 --format json >"$work/served" 2>/dev/null &
server=$!
sleep 0.3
expect 0 "a reader pushes the fingerprint again" -- "$EMULATOR" --push "127.0.0.1:$port" --template "$work/press.fim"
grep -q 'display: "HELLO ADA' "$work/out" || fail "the list's text: $(cat "$work/out")"
wait $server || fail "serve with a user list"
grep -q '^{"kind":"identification","reader":1,"remote":"127.0.0.1","user":1003,.*"answer":"HELLO ADA' "$work/served" ||
  fail "JSON lines: $(cat "$work/served")"
head -c 1000 /dev/urandom >"$work/garbage.db"
cp "$work/garbage.db" "$work/garbage.copy"
head -c 400 /dev/urandom >"$work/short.raw"
# A missing SDK, a file that is missing, unreadable or of another kind:
# each said in its own words. Each row: with the SDK or not, the exit code,
# what is tried, the arguments, words the error must hold.
while IFS='|' read -r sdk code what args says; do
  [ -z "$sdk" ] && continue
  read -r -a argv <<<"${args//@WORK@/$work}"
  if [ "$sdk" = yes ]; then
    expect "$code" "$what" -- "$bin/tarvik" "${argv[@]}"
  else
    LD_LIBRARY_PATH= expect "$code" "$what" -- "$bin/tarvik" "${argv[@]}"
  fi
  grep -qF -- "${says//@WORK@/$work}" "$work/err" || fail "$what: message $(cat "$work/err")"
done <<'ROWS'
no|9|no SDK, no scanner|scanner|scanner: the scanner SDK (libNBioBSP.so) cannot be loaded: put its folder on LD_LIBRARY_PATH
no|9|no SDK, no enrolment|enrol 5|enrol: the scanner SDK (libNBioBSP.so) cannot be loaded
no|9|no SDK, no verification|verify @WORK@/press.fim|verify: the scanner SDK (libNBioBSP.so) cannot be loaded
no|9|no SDK, no count|database count @WORK@/users.db|database count: the scanner SDK (libNBioBSP.so) cannot be loaded
no|9|no SDK, no conversion|convert fim01-to-fim10 @WORK@/press.fim @WORK@/x.f10|the scanner SDK (libNBioBSP.so) cannot be loaded
yes|8|the count of a database that does not exist|database count @WORK@/none.db|cannot read @WORK@/none.db: No such file or directory
yes|8|the count of a folder|database count @WORK@|cannot read @WORK@: Is a directory
yes|8|the count of a file that is no database|database count @WORK@/garbage.db|@WORK@/garbage.db is no identification database
yes|8|an enrolment into a file that is no database|enrol 5 --database @WORK@/garbage.db|is no identification database
yes|8|a sample into a file that is no database|database add @WORK@/garbage.db 5 @WORK@/press.fim|is no identification database
yes|8|serve with a database that does not exist|serve --port 0 --database @WORK@/none.db|cannot read @WORK@/none.db: No such file
yes|8|serve with a database that does not load|serve --port 0 --database @WORK@/garbage.db|is no identification database
yes|8|a capture into a folder that does not exist|capture @WORK@/none/x.fim|cannot write @WORK@/none/x.fim: No such file or directory
yes|8|a template that does not exist|verify @WORK@/none.fim|cannot read @WORK@/none.fim: No such file or directory
yes|8|a template of the other form|verify @WORK@/press.f10|@WORK@/press.f10 holds 400 bytes, not 404
yes|8|a raw image of another size|convert raw @WORK@/short.raw 20 21 @WORK@/x.fim|@WORK@/short.raw holds 400 bytes, not 420
yes|8|a sample from a template that does not exist|database add @WORK@/users.db 5 @WORK@/none.fim|cannot read @WORK@/none.fim
ROWS
cmp -s "$work/garbage.db" "$work/garbage.copy" || fail "a file that is no database is left as it was"
expect 0 "a raw image of its size" -- "$bin/tarvik" convert raw "$work/short.raw" 20 20 "$work/raw.fim"
[ "$(stat -c %s "$work/raw.fim")" -eq 404 ] || fail "the template of a raw image"

# Every read command's JSON parses, with its keys and their types.
start --tcp 0 --address 1 --address 2 --mobile 2 --events 3
"$bin/tarvik" --tcp "$TCP" user add 1 --name ANN >/dev/null 2>&1
while IFS='|' read -r name args; do
  read -r -a argv <<<"${args//@TCP@/$TCP}"
  "$bin/tarvik" "${argv[@]}" --format json >"$work/json.$name" 2>>"$work/err" || fail "$name as JSON: exit $?"
done <<'ROWS'
status|--tcp @TCP@ status
firmware|--tcp @TCP@ firmware
log-status|--tcp @TCP@ log-status
events|--tcp @TCP@ events
user|--tcp @TCP@ user show 1
config|--tcp @TCP@ config get
param|--tcp @TCP@ param get 3
card|--tcp @TCP@ card read
ports|ports
ROWS
python3 - "$work" <<'PY' || fail "JSON keys and types"
import json, sys
work = sys.argv[1]
n, s, a = int, str, list
want = {
    "status": {"reader": n, "status": n, "data": a}, "firmware": {"reader": n, "firmware": s},
    "log-status": {"reader": n, "value_a": n, "value_b": n},
    "user": {"reader": n, "user": n, "attributes": a, "identifier": s, "block": s},
    "config": dict({"reader": n}, **{"byte%d" % i: n for i in range(1, 26)}),
    "param": {"reader": n, "parameter": n, "value": n}, "card": {"reader": n, "card": n},
    "ports": {"count": n, "ports": a},
}
bad = []
for name, keys in want.items():
    got = json.load(open(f"{work}/json.{name}"))
    if list(got) != list(keys) or any(not isinstance(got[k], t) for k, t in keys.items()):
        bad.append(f"{name}: {got}")
events = json.load(open(f"{work}/json.events"))
if len(events) != 3 or any(list(e) != ["reader", "type", "user", "info", "extra"] or not isinstance(e["info"], list)
                           for e in events):
    bad.append(f"events: {events}")
if json.load(open(f"{work}/json.firmware"))["firmware"] != "2.15":
    bad.append("the firmware reads 2.15")
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY


finish "all tool checks passed"
