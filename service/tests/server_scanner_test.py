#!/usr/bin/env python3
"""The server and scanner workers with the substitute SDK: an enrolment on
the host's scanner stores the user's templates and reaches a polled reader
through its outbox; a reader that pushes that template is answered with the
user's display text, and one that pushes an unknown finger with the
refusal, both stored as identifications; a clock set on request.

  server_scanner_test.py BIN_DIR SUBSTITUTE_SDK_DIR"""
import os
import re
import signal
import sqlite3
import subprocess
import sys
import time

from scenario import Scenario, free_port

BIN, SDK = sys.argv[1], sys.argv[2]
RUN = Scenario("server")
FOLDER, DB, LOG, processes = RUN.folder, RUN.db, RUN.log, RUN.processes
fail, wait_for = RUN.fail, RUN.wait_for


def sql(statement, args=()):
    with sqlite3.connect(DB, timeout=30) as c:
        return c.execute(statement, args).fetchall()


def push(port, template, address):
    path = os.path.join(FOLDER, "push.fim")
    with open(path, "wb") as f:
        f.write(template)
    r = subprocess.run([os.path.join(BIN, "tarvik-reader-emulator"), "--push", "127.0.0.1:%d" % port, "--template",
                        path, "--address", str(address)], capture_output=True, text=True, timeout=30)
    return r.returncode, r.stdout + r.stderr


def main():
    out = open(os.path.join(FOLDER, "emulator.out"), "w+")
    reader = subprocess.Popen([os.path.join(BIN, "tarvik-reader-emulator"), "--tcp", "0", "--events", "3"],
                              stdout=out, stderr=subprocess.DEVNULL)
    processes.append(reader)

    def where():
        out.seek(0)
        m = re.search(r"^tcp (\S+)$", out.read(), re.M)
        return m and m.group(1)
    reader_at = wait_for("the emulator's port", where)
    server_port = free_port()
    config = os.path.join(FOLDER, "tarvikd.toml")
    with open(config, "w") as f:
        f.write('[service]\npoll_interval_ms = 100\nreply_timeout_ms = 300\n[database]\nurl = "sqlite:%s"\n'
                '[http]\nlisten = "127.0.0.1:0"\n[server]\nport = %d\n[scanner]\nenabled = true\n'
                '[[reader]]\nname = "door"\ntcp = "%s"\n' % (DB, server_port, reader_at))
    env = dict(os.environ, LD_LIBRARY_PATH=SDK, TARVIK_SUBSTITUTE_FINGER="3")
    service = subprocess.Popen([os.path.join(BIN, "tarvikd"), "--config", config], stderr=open(LOG, "w"), env=env)
    processes.append(service)
    wait_for("the reader's events", lambda: sql("SELECT COUNT(*) FROM events WHERE reader = 'door'")[0][0] == 3)

    now = int(time.time() * 1000)
    sql("INSERT INTO commands (target, kind, argument, created_ms) VALUES ('scanner', 'enrol', '42', ?)", (now,))
    sql("INSERT INTO commands (target, kind, argument, created_ms) VALUES ('door', 'set_clock', '', ?)", (now,))
    wait_for("the enrolment", lambda: sql("SELECT state FROM commands WHERE kind = 'enrol'")[0][0] != "new")
    state, result = sql("SELECT state, result FROM commands WHERE kind = 'enrol'")[0]
    if state != "done":
        fail("enrolment: %s %s" % (state, result))
    templates = sql("SELECT sample, data FROM templates WHERE user_id = 42 ORDER BY sample")
    if [t[0] for t in templates] != [0, 1] or any(len(t[1]) != 404 for t in templates):
        fail("the enrolment's templates: %s" % [(t[0], len(t[1])) for t in templates])
    wait_for("the outbox acknowledged",
             lambda: sql("SELECT acknowledged_ms FROM outbox WHERE reader = 'door' AND user_id = 42")[0][0])
    wait_for("the clock set", lambda: sql("SELECT state FROM commands WHERE kind = 'set_clock'")[0][0] == "done")

    sql("UPDATE users SET display_text = 'HELLO ANNA' WHERE id = 42")
    wait_for("the templates loaded", lambda: "identification database: 1 users loaded" in open(LOG).read())
    rc, said = push(server_port, templates[0][1], 7)
    if rc != 0 or "HELLO ANNA" not in said:
        fail("a known finger's push: %d %r" % (rc, said))
    rc, said = push(server_port, bytes(404), 8)
    if rc != 0 or "UNKNOWN FINGER" not in said:
        fail("an unknown finger's push: %d %r" % (rc, said))
    found = wait_for("both identifications", lambda: (lambda r: len(r) == 2 and r)(
        sql("SELECT address, user_id, found, display_text FROM events WHERE kind = 'identification' ORDER BY id")))
    if found[0][:3] != (7, 42, 1) or not found[0][3].startswith("HELLO ANNA") or found[1][:3] != (8, 0, 0):
        fail("identifications stored: %s" % found)

    service.send_signal(signal.SIGTERM)
    if service.wait(timeout=30) != 0:
        fail("SIGTERM: exit status %s" % service.returncode)
    reader.kill()
    print("server test: passed")
    subprocess.run(["rm", "-rf", FOLDER])


if __name__ == "__main__":
    RUN.run(main)
