"""What the HTTP tests share: a service started on a free port, requests
over real HTTP, the database filled the way the workers fill it, and a
tally that ends in the closing line."""

import http.client
import json
import os
import sqlite3
import ssl
import subprocess
import tempfile
import time


class Tally:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print("FAIL:", what, flush=True)
        return ok

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed")
        raise SystemExit(1 if self.failed else 0)


def fresh_database(folder):
    """A new empty database: an SQLite file in `folder`, or, when
    TARVIKD_TEST_POSTGRESQL is set, a database of its own on the PostgreSQL
    server the environment's PGHOST, PGPORT and PGUSER name."""
    if not os.environ.get("TARVIKD_TEST_POSTGRESQL"):
        return "sqlite:" + os.path.join(folder, "site.db")
    name = "tarvikd_" + os.path.basename(folder).replace("-", "_").lower()
    subprocess.run(["createdb", name], check=True)
    return "postgresql:///" + name


class Host:
    """The HTTP side alone over a fresh database (tarvikd-http-host)."""

    def __init__(self, program, *options):
        self.folder = tempfile.mkdtemp(prefix="tarvikd-http-")
        self.url = fresh_database(self.folder)
        self.process = subprocess.Popen([program, self.url, *options], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("http "):
            self.process.wait()
            raise RuntimeError("the host did not start: " + self.process.stderr.read())
        self.port = int(line.split()[1])
        self.tls = "--tls-cert" in options

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)

    def db(self):
        return Db(self.url)

    def request(self, method, path, body=None, token=None, raw=None, headers=None):
        return request(self.port, method, path, body, token, raw, headers, self.tls)


def request(port, method, path, body=None, token=None, raw=None, headers=None, tls=False):
    """(status, parsed JSON or text) of one request."""
    if tls:
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=30, context=context)
    else:
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    sent = dict(headers or {})
    if token is not None:
        sent["Authorization"] = "Bearer " + token
    payload = raw if raw is not None else (json.dumps(body) if body is not None else None)
    if payload is not None:
        sent["Content-Type"] = "application/json"
    connection.request(method, path, body=payload, headers=sent)
    response = connection.getresponse()
    text = response.read().decode()
    connection.close()
    if response.getheader("Content-Type", "").startswith("application/json"):
        return response.status, json.loads(text)
    return response.status, text


class Db:
    """Rows written as the workers write them, through Python's sqlite3 or
    through psql."""

    def __init__(self, url):
        self.url = url
        if url.startswith("sqlite:"):
            self.connection = sqlite3.connect(url[len("sqlite:"):], timeout=30, isolation_level=None)

    def execute(self, sql, params=()):
        if self.url.startswith("sqlite:"):
            return self.connection.execute(sql, params).fetchall()
        return self._psql(sql, params)

    def _psql(self, sql, params):
        def literal(v):
            if v is None:
                return "NULL"
            if isinstance(v, int):
                return str(v)
            return "'" + str(v).replace("'", "''") + "'"

        parts = sql.split("?")
        text = parts[0] + "".join(literal(p) + rest for p, rest in zip(params, parts[1:]))
        out = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-F", "\x1f", "-d", self.url, "-c", text],
                             check=True, capture_output=True, text=True).stdout

        def value(field):
            if field.startswith("\\x"):
                return bytes.fromhex(field[2:])
            return int(field) if field.lstrip("-").isdigit() else (None if field == "" else field)

        return [tuple(value(f) for f in line.split("\x1f")) for line in out.splitlines() if line]

    def reader(self, name, state="online", waiting=0, error=None):
        self.execute(
            "INSERT INTO readers (name, transport, address, worker, state, last_contact_ms, last_error, "
            "events_waiting) VALUES (?, 'tcp 127.0.0.1:1', 1, ?, ?, ?, ?, ?)",
            (name, "tcp:" + name, state, int(time.time() * 1000), error, waiting))

    def event(self, reader, seq, received_ms=None, kind="event", user=7, found=None, match_ms=None, display=None,
              id=None):
        columns = "reader, seq, received_ms, kind, address, type, user_id, info1, info2, info3, info4, extra, raw, " \
                  "found, display_text, match_ms"
        values = [reader, seq, received_ms or int(time.time() * 1000), kind, 1, 3, user, 1, 2, 3, 4, 0, "", found,
                  display, match_ms]
        if id is not None:
            columns, values = "id, " + columns, [id] + values
        marks = ", ".join("?" * len(values))
        return self.execute(f"INSERT INTO events ({columns}) VALUES ({marks}) RETURNING id", values)[0][0]
