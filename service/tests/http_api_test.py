#!/usr/bin/env python3
"""The API over real HTTP: bad input refused with its status and reason,
the token rules on loopback and off it, events paged by cursor, users and
templates with their outbox rows, the live stream and its cap, /metrics,
and HTTPS; over PostgreSQL also the database going away and coming back.
  usage: http_api_test.py TARVIKD_HTTP_HOST [--postgresql]"""

import http.client
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

from http_bad_input import TEMPLATE, check_bad_input
from http_support import Host, Tally, request

TOKEN = "s3cret-token"

tally = Tally()
host_program = sys.argv[1]

# --postgresql: the same again over a throw-away PostgreSQL cluster of its
# own (its own folder and a free port, so that it can run beside another).
if sys.argv[2:] == ["--postgresql"]:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    raise SystemExit(subprocess.run(["pg_virtualenv", "-t", "-o", f"port={port}", "--", "env",
                                     "TARVIKD_TEST_POSTGRESQL=1", sys.executable, __file__, host_program]).returncode)


def bad_input():
    host = Host(host_program, "--token", TOKEN)
    host.db().reader("north")
    check_bad_input(host, TOKEN, tally)
    # Refused changes left nothing behind.
    users = [r[0] for r in host.db().execute("SELECT id FROM users")]
    tally.check(users == [9], f"refused changes stored nothing: {users}")
    host.stop()


def access_off_loopback():
    """Off loopback, reads need the token too; without a token the service
    does not start there at all; on loopback reads are open."""
    loopback = Host(host_program, "--token", TOKEN)
    anywhere = Host(host_program, "--token", TOKEN, "--host", "0.0.0.0")
    cases = [
        # host, path, token, Host header (None: 127.0.0.1:PORT), status
        (loopback, "/api/readers", None, None, 200),
        (loopback, "/metrics", None, None, 200),
        (loopback, "/api/readers", None, "localhost:8470", 200),
        (loopback, "/api/readers", None, "[::1]:8470", 200),
        (loopback, "/api/readers", None, "127.0.0.2", 200),
        # A name that was made to point at 127.0.0.1 reads nothing without the token.
        (loopback, "/api/readers", None, "rebound.example:8470", 401),
        (loopback, "/api/stream", None, "rebound.example", 401),
        (loopback, "/api/readers", None, "127.0.0.1.rebound.example", 401),
        (loopback, "/api/readers", None, "[::1.rebound]", 401),
        (loopback, "/api/readers", TOKEN, "rebound.example:8470", 200),
        (anywhere, "/api/readers", None, None, 401),
        (anywhere, "/api/readers", "wrong", None, 401),
        (anywhere, "/api/readers", TOKEN, None, 200),
        (anywhere, "/api/events", None, None, 401),
        (anywhere, "/api/identifications", None, None, 401),
        (anywhere, "/api/users", None, None, 401),
        (anywhere, "/metrics", None, None, 401),
        (anywhere, "/metrics", TOKEN, None, 200),
        (anywhere, "/api/stream", None, None, 401),
        # The page itself holds no data.
        (anywhere, "/", None, None, 200),
    ]
    for host, path, token, host_header, status in cases:
        got, _ = host.request("GET", path, token=token, headers={"Host": host_header} if host_header else None)
        tally.check(got == status, f"GET {path} on {'loopback' if host is loopback else '0.0.0.0'} with token "
                                   f"{token!r}, Host {host_header}: {got}, expected {status}")
    for host in (loopback, anywhere):
        host.stop()
    started = subprocess.run([host_program, "sqlite:" + os.path.join(loopback.folder, "x.db"), "--host", "0.0.0.0"],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
    tally.check(started.returncode != 0 and "token is needed" in started.stderr,
                f"no token off loopback: exit {started.returncode}, {started.stderr!r}")
    # No open token in the service's log, whatever was sent.
    tally.check(TOKEN not in loopback.process.stderr.read() + anywhere.process.stderr.read(), "the token was logged")


def paging():
    """Every event once, in order, over pages of every size, forward and
    backward, with the filters; "next" null on the last page only."""
    host = Host(host_program)
    db = host.db()
    day = 86400 * 1000
    now = int(time.time() * 1000)
    ids = {}
    for seq in range(1, 24):
        reader = "north" if seq % 3 else "south"
        kind = "identification" if seq % 5 == 0 else "event"
        received = now - day * 3 if seq <= 4 else now
        ids[seq] = (db.event(reader, seq, received, kind), reader, kind, received)
    every = [v[0] for v in ids.values()]

    def walk(query, limit, newest=False):
        got, pages, cursor = [], 0, None
        while True:
            q = query + f"&limit={limit}"
            if cursor is not None:
                q += ("&before=" if newest else "&after=") + cursor
            elif newest:
                q += "&order=newest"
            status, page = host.request("GET", "/api/events?" + q.lstrip("&"))
            if status != 200:
                return None, pages
            got += [e["id"] for e in page["events"]]
            pages += 1
            cursor = page["next"]
            if cursor is None or pages > 100:
                return got, pages

    today = time.strftime("%Y-%m-%d", time.localtime(now / 1000))
    filters = [
        # query, the ids it selects
        ("", every),
        ("reader=south", [v[0] for v in ids.values() if v[1] == "south"]),
        ("kind=identification", [v[0] for v in ids.values() if v[2] == "identification"]),
        ("reader=north&kind=event", [v[0] for v in ids.values() if v[1] == "north" and v[2] == "event"]),
        ("day=" + today, [v[0] for v in ids.values() if v[3] == now]),
        ("day=today", [v[0] for v in ids.values() if v[3] == now]),
        ("reader=nobody", []),
    ]
    for query, expected in filters:
        for limit in (1, 2, 5, len(expected) or 1, 1000):
            forward, pages = walk(query, limit)
            tally.check(forward == expected, f"forward pages of {limit} with {query!r}: {forward}")
            full = max(1, -(-len(expected) // limit))
            tally.check(pages == full, f"pages of {limit} with {query!r}: {pages}, expected {full}")
            backward, _ = walk(query, limit, newest=True)
            tally.check(backward == expected[::-1], f"backward pages of {limit} with {query!r}: {backward}")
    status, page = host.request("GET", "/api/identifications?limit=1000")
    tally.check(status == 200 and [e["id"] for e in page["events"]] == filters[2][1], "identifications route")
    first = page["events"][0] if page["events"] else {}
    tally.check(first.get("kind") == "identification" and first.get("info1") == 1 and first.get("user") == 7,
                f"an event's fields: {first}")
    host.stop()


def users_and_outbox():
    """A change to a user or a template is stored with one outbox row per
    configured reader; the readers show it as pending until acknowledged."""
    host = Host(host_program, "--token", TOKEN)
    db = host.db()
    for name in ("north", "south"):
        db.reader(name)
    db.execute("INSERT INTO readers (name, configured) VALUES ('gone', 0)")

    def pending():
        _, readers = host.request("GET", "/api/readers")
        return {r["name"]: r["outbox_pending"] for r in readers}

    steps = [
        # method, path, body, status, outbox rows per reader after it
        ("POST", "/api/users", {"id": 12, "name": "Ann", "display_text": "Hello Ann"}, 201, 1),
        ("PUT", "/api/users/12", {"display_text": "Welcome"}, 200, 2),
        ("POST", "/api/users/12/templates", {"sample": 0, "data": TEMPLATE}, 201, 3),
        ("POST", "/api/users/12/templates", {"sample": 0, "data": TEMPLATE}, 409, 3),
        ("PUT", "/api/users/12/templates/1", {"data": "cd" * 404}, 201, 4),
        ("PUT", "/api/users/12/templates/1", {"data": "ef" * 404}, 200, 5),
        ("DELETE", "/api/users/12/templates/0", None, 200, 6),
    ]
    for method, path, body, status, rows in steps:
        got, reply = host.request(method, path, body, TOKEN)
        tally.check(got == status, f"{method} {path}: {got} {reply}")
        tally.check(pending() == {"north": rows, "south": rows}, f"after {method} {path}: pending {pending()}")
    _, user = host.request("GET", "/api/users/12")
    tally.check(user.get("display_text") == "Welcome" and user.get("name") == "Ann" and user.get("templates") == 1,
                f"the user: {user}")
    _, templates = host.request("GET", "/api/users/12/templates")
    tally.check([(t["sample"], t["data"]) for t in templates] == [(1, "ef" * 404)], f"templates: {templates}")
    stored = db.execute("SELECT data FROM templates WHERE user_id = 12")
    tally.check(len(stored) == 1 and stored[0][0] == bytes.fromhex("ef" * 404), "a template is stored as its bytes")
    actions = db.execute("SELECT DISTINCT reader, action FROM outbox ORDER BY 1")
    tally.check(actions == [("north", "put_user"), ("south", "put_user")], f"outbox actions: {actions}")
    db.execute("UPDATE outbox SET acknowledged_ms = 1 WHERE reader = 'north'")
    tally.check(pending() == {"north": 0, "south": 6}, f"acknowledged rows leave the count: {pending()}")
    got, _ = host.request("DELETE", "/api/users/12", None, TOKEN)
    tally.check(got == 200 and db.execute("SELECT COUNT(*) FROM templates")[0][0] == 0, "delete takes the templates")
    last = db.execute("SELECT reader, action FROM outbox WHERE id = (SELECT MAX(id) FROM outbox WHERE reader = "
                      "'north')")
    tally.check(last == [("north", "delete_user")], f"the delete's outbox row: {last}")
    _, users = host.request("GET", "/api/users")
    tally.check(users == [], f"users after the delete: {users}")

    # Commands for the workers.
    got, reply = host.request("POST", "/api/readers/north/clock", None, TOKEN)
    tally.check(got == 202 and reply.get("state") == "new", f"set clock: {got} {reply}")
    got, shown = host.request("GET", f"/api/commands/{reply.get('command')}")
    tally.check(got == 200 and shown.get("target") == "north" and shown.get("kind") == "set_clock", f"{shown}")
    host.request("POST", "/api/users", {"id": 13}, TOKEN)
    got, reply = host.request("POST", "/api/enrol", {"user": 13}, TOKEN)
    rows = db.execute("SELECT target, kind, argument, state FROM commands WHERE id = ?", (reply.get("command"),))
    rows = [(target, kind, str(argument), state) for target, kind, argument, state in rows]
    tally.check(got == 202 and rows == [("scanner", "enrol", "13", "new")], f"enrol: {got} {rows}")
    got, _ = host.request("POST", "/api/readers/gone/clock", None, TOKEN)
    tally.check(got == 404, f"a reader gone from the configuration: {got}")
    host.stop()
    # Without a scanner no worker would ever take an enrolment up.
    host = Host(host_program, "--token", TOKEN, "--scanner", "off")
    host.request("POST", "/api/users", {"id": 13}, TOKEN)
    got, reply = host.request("POST", "/api/enrol", {"user": 13}, TOKEN)
    tally.check(got == 409 and "no scanner" in reply.get("error", ""), f"enrol without a scanner: {got} {reply}")
    host.stop()


class Stream:
    """A live-stream client reading server-sent events on its own thread."""

    def __init__(self, port):
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        self.connection.request("GET", "/api/stream")
        self.response = self.connection.getresponse()
        self.status = self.response.status
        self.messages = []
        self.lock = threading.Lock()
        if self.status == 200:
            threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        kind = None
        try:
            for line in self.response:
                line = line.decode().rstrip("\n")
                if line.startswith("event: "):
                    kind = line[7:]
                elif line.startswith("data: "):
                    with self.lock:
                        self.messages.append((kind, line[6:]))
        except Exception:  # the connection closed under the reader
            pass

    def wait_for(self, predicate, seconds=30):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            with self.lock:
                found = [m for m in self.messages if predicate(m)]
            if found:
                return found
            time.sleep(0.05)
        return []

    def close(self):
        self.connection.sock.shutdown(socket.SHUT_RDWR)
        self.connection.close()


def live_stream():
    """New events and reader changes reach every stream client; clients
    beyond the cap get 503 while ordinary requests are still answered."""
    host = Host(host_program, "--streams", "2")
    db = host.db()
    db.reader("north", state="online")
    first, second = Stream(host.port), Stream(host.port)
    tally.check(first.status == 200 and second.status == 200, "two streams within the cap")
    tally.check(first.response.getheader("Content-Type", "").startswith("text/event-stream"), "the stream's type")
    beyond = [request(host.port, "GET", "/api/stream") for _ in range(3)]
    tally.check(all(s == 503 and "too many" in r["error"] for s, r in beyond), f"beyond the cap: {beyond}")
    # The cap leaves threads for everything else, many times over.
    answered = [host.request("GET", "/api/readers")[0] for _ in range(40)]
    tally.check(answered == [200] * 40, f"requests beside full streams: {set(answered)}")

    event = db.event("north", 1)
    ident = db.event("north", 2, kind="identification", found=1, display="Welcome")
    for stream in (first, second):
        got = stream.wait_for(lambda m: m[0] == "event" and f'"id":{event}' in m[1])
        tally.check(len(got) == 1, f"the new event on a stream: {got}")
        got = stream.wait_for(lambda m: m[0] == "identification" and f'"id":{ident}' in m[1])
        tally.check(len(got) == 1 and '"display_text":"Welcome"' in got[0][1], f"the identification: {got}")
    # An id committed after a higher one (as PostgreSQL may) still reaches the streams.
    high = db.event("north", 3, id=ident + 20)
    tally.check(len(first.wait_for(lambda m: f'"id":{high}' in m[1])) == 1, "the higher id")
    low = db.event("north", 4, id=ident + 10)
    for stream in (first, second):
        tally.check(len(stream.wait_for(lambda m: f'"id":{low}' in m[1])) == 1, "an id committed late")
    tally.check(len(second.wait_for(lambda m: f'"id":{high}' in m[1])) == 1, "each id once")
    db.execute("UPDATE readers SET state = 'offline', last_error = 'no answer' WHERE name = 'north'")
    got = first.wait_for(lambda m: m[0] == "reader" and '"state":"offline"' in m[1])
    tally.check(len(got) >= 1 and '"last_error":"no answer"' in got[-1][1], f"the reader going offline: {got}")
    # A reader that comes sends the whole list again.
    db.reader("west")
    got = first.wait_for(lambda m: m[0] == "readers" and '"name":"west"' in m[1] and '"name":"north"' in m[1])
    tally.check(len(got) == 1, f"the list with a new reader: {got}")
    if host.url.startswith("sqlite:"):
        # Text that is not UTF-8 (SQLite keeps it as it came) is replaced, not a failed reply.
        db.execute("UPDATE readers SET last_error = CAST(X'6e6fff' AS TEXT) WHERE name = 'north'")
        status, readers = host.request("GET", "/api/readers")
        tally.check(status == 200 and readers[0]["last_error"] == "no\ufffd", f"not UTF-8: {status} {readers}")
        got = first.wait_for(lambda m: m[0] == "reader" and '"last_error":"no\ufffd"' in m[1])
        tally.check(len(got) >= 1, "not UTF-8 on the stream")
    # A stream that ends gives its place back (the service notices at its next write).
    first.close()
    end = time.monotonic() + 30
    status = 503
    while status == 503 and time.monotonic() < end:
        db.event("north", 100 + int((end - time.monotonic()) * 100))
        time.sleep(0.2)
        replacement = Stream(host.port)
        status = replacement.status
    tally.check(status == 200, f"a place given back: {status}")
    host.stop()


def metrics():
    """The counts /metrics reports, from the tables the workers write."""
    host = Host(host_program)
    db = host.db()
    db.reader("north", state="online")
    db.reader("south", state="offline")
    for seq in range(1, 6):
        db.event("north", seq)
    db.event("south", 1)
    for seq, (found, ms) in enumerate([(1, 1), (1, 3), (0, 40), (1, 2500)], start=10):
        db.event("north", seq, kind="identification", found=found, match_ms=ms)
    db.execute("INSERT INTO counters (reader, name, value) VALUES ('north', 'exchanges', 42), "
               "('north', 'timeouts', 3), ('south', 'timeouts', 7)")
    db.execute("INSERT INTO outbox (reader, action, user_id, created_ms) VALUES ('south', 'put_user', 1, 1)")
    status, text = host.request("GET", "/metrics")
    lines = set(text.splitlines())
    expected = [
        'tarvik_events_stored_total{reader="north"} 5',
        'tarvik_events_stored_total{reader="south"} 1',
        'tarvik_exchanges_total{reader="north"} 42',
        'tarvik_timeouts_total{reader="north"} 3',
        'tarvik_timeouts_total{reader="south"} 7',
        'tarvik_identifications_total{found="true"} 3',
        'tarvik_identifications_total{found="false"} 1',
        'tarvik_identification_seconds_bucket{le="0.001"} 1',
        'tarvik_identification_seconds_bucket{le="0.002"} 1',
        'tarvik_identification_seconds_bucket{le="0.005"} 2',
        'tarvik_identification_seconds_bucket{le="0.05"} 3',
        'tarvik_identification_seconds_bucket{le="2"} 3',
        'tarvik_identification_seconds_bucket{le="5"} 4',
        'tarvik_identification_seconds_bucket{le="+Inf"} 4',
        'tarvik_identification_seconds_count 4',
        'tarvik_identification_seconds_sum 2.544',
        'tarvik_reader_online{reader="north"} 1',
        'tarvik_reader_online{reader="south"} 0',
        'tarvik_outbox_pending{reader="south"} 1',
        'tarvik_outbox_pending{reader="north"} 0',
    ]
    for line in expected:
        tally.check(line in lines, f"/metrics lacks {line!r}")
    # Each family's samples follow its TYPE line and no other family's.
    family = None
    for line in text.splitlines():
        if line.startswith("# TYPE "):
            family = line.split()[2]
        elif not line.startswith("#"):
            name = line.split("{")[0].split(" ")[0]
            tally.check(family and name.startswith(family), f"{name} outside its family {family}")
    tally.check(status == 200, f"/metrics: {status}")
    host.stop()


def https():
    """With a certificate and key the service speaks HTTPS only; a key that
    does not load stops the start with the reason."""
    tmp = tempfile.mkdtemp(prefix="tarvikd-tls-")
    cert, key = os.path.join(tmp, "cert.pem"), os.path.join(tmp, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
    host = Host(host_program, "--tls-cert", cert, "--tls-key", key)
    status, readers = host.request("GET", "/api/readers")
    tally.check(status == 200 and readers == [], f"over HTTPS: {status} {readers}")
    try:
        plain = request(host.port, "GET", "/api/readers")
    except (OSError, http.client.HTTPException):
        plain = None
    tally.check(plain is None or plain[0] != 200, f"plain HTTP to the HTTPS port: {plain}")
    host.stop()
    with open(os.path.join(tmp, "bad.pem"), "w") as f:
        f.write("not a key\n")
    cases = [
        (["--tls-cert", cert, "--tls-key", os.path.join(tmp, "bad.pem")], "does not load"),
        (["--tls-cert", cert], "both tls_cert and tls_key"),
        (["--tls-cert", os.path.join(tmp, "missing.pem"), "--tls-key", key], "does not load"),
    ]
    for options, reason in cases:
        started = subprocess.run([host_program, "sqlite:" + os.path.join(tmp, "x.db"), *options],
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
        tally.check(started.returncode != 0 and reason in started.stderr, f"{options}: {started.stderr!r}")


def database_outage():
    """PostgreSQL stopped: requests get 503 and the stream stays open; once
    it is back, both go on by themselves."""
    port = os.environ.get("PGPORT", "5432")
    clusters = subprocess.run(["pg_lsclusters", "-h"], check=True, capture_output=True, text=True).stdout
    version, name = next(line.split()[:2] for line in clusters.splitlines() if line.split()[2] == port)
    host = Host(host_program)
    db = host.db()
    db.reader("north")
    stream = Stream(host.port)
    tally.check(host.request("GET", "/api/users")[0] == 200, "before the outage")
    subprocess.run(["pg_ctlcluster", version, name, "stop", "-m", "fast"], check=True)
    try:
        status, reply = host.request("GET", "/api/users")
        tally.check(status == 503 and "unavailable" in reply.get("error", ""), f"during the outage: {status} {reply}")
        status, reply = host.request("GET", "/api/readers")
        tally.check(status == 503, f"during the outage, again: {status} {reply}")
    finally:
        subprocess.run(["pg_ctlcluster", version, name, "start"], check=True)
    end = time.monotonic() + 30
    while host.request("GET", "/api/users")[0] != 200 and time.monotonic() < end:
        time.sleep(0.2)
    tally.check(host.request("GET", "/api/users")[0] == 200, "after the outage")
    event = db.event("north", 1)
    tally.check(len(stream.wait_for(lambda m: f'"id":{event}' in m[1])) == 1, "the stream goes on after the outage")
    host.stop()


tests = [bad_input, access_off_loopback, paging, users_and_outbox, live_stream, metrics, https]
if os.environ.get("TARVIKD_TEST_POSTGRESQL"):
    tests.append(database_outage)
for test in tests:
    test()
tally.finish()
