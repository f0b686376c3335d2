#!/usr/bin/env python3
"""The SQLite file's disk full: collection pauses with nothing deleted from
the reader that is not stored, and resumes by itself once there is room,
ending with every event exactly once. The disk is a small tmpfs, which needs
root; without it the test is skipped (exit 77).

  disk_full_test.py BIN_DIR"""
import json
import os
import re
import signal
import sqlite3
import subprocess
import sys
import time

from scenario import Scenario

BIN = sys.argv[1]
EVENTS = 3000
RUN = Scenario("disk-full")
DISK = os.path.join(RUN.folder, "disk")
DB = os.path.join(DISK, "tarvik.db")
FILLER = os.path.join(DISK, "filler")


def sql(statement):
    with sqlite3.connect(DB, timeout=30) as c:
        return c.execute(statement).fetchall()


def held(endpoint):
    """The reader's own event count, or None while it cannot say."""
    out = subprocess.run([os.path.join(BIN, "tarvik"), "--tcp", endpoint, "--format", "json", "log-status"],
                         capture_output=True, text=True)
    return json.loads(out.stdout)["value_a"] if out.returncode == 0 else None


def main():
    os.makedirs(DISK)
    if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", DISK],
                                           capture_output=True).returncode != 0:
        print("disk-full test: skipped (a small tmpfs needs root)")
        sys.exit(77)
    try:
        run()
    finally:
        for p in RUN.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        subprocess.run(["umount", "-l", DISK])


def run():
    out = open(os.path.join(RUN.folder, "emulator.out"), "w+")
    RUN.processes.append(subprocess.Popen([os.path.join(BIN, "tarvik-reader-emulator"), "--tcp", "0", "--events",
                                           str(EVENTS)], stdout=out, stderr=subprocess.DEVNULL))

    def where():
        out.seek(0)
        m = re.search(r"^tcp (\S+)$", out.read(), re.M)
        return m and m.group(1)
    endpoint = RUN.wait_for("emulator address", where)

    # The disk all but full: room for the schema and a few pages, not for 3000
    # events. (Freed, it has room for SQLite's write-ahead log to grow to the
    # size at which it is copied into the database.)
    with open(FILLER, "wb") as f:
        try:
            while True:
                f.write(b"\0" * 65536)
                f.flush()
        except OSError:
            pass
    os.truncate(FILLER, os.path.getsize(FILLER) - 600 * 1024)
    config = os.path.join(RUN.folder, "tarvikd.toml")
    with open(config, "w") as f:
        f.write(f'[service]\npoll_interval_ms = 100\npage_events = 40\nreply_timeout_ms = 500\n'
                f'[database]\nurl = "sqlite:{DB}"\n[http]\nlisten = "127.0.0.1:0"\n'
                f'[[reader]]\nname = "door"\ntcp = "{endpoint}"\naddress = 1\n')
    log = open(RUN.log, "w")
    service = subprocess.Popen([os.path.join(BIN, "tarvikd"), "--config", config], stdout=log,
                               stderr=subprocess.STDOUT)
    RUN.processes.append(service)
    RUN.wait_for("pause for the full disk", lambda: "database unavailable" in open(RUN.log).read(), 60)

    # Paused: what the reader lost is what the database holds, and no more goes.
    time.sleep(1.5)
    stored = sql("SELECT COUNT(*) FROM events")[0][0]
    left = held(endpoint)
    time.sleep(1.5)
    if left is None or held(endpoint) != left:
        RUN.fail(f"the reader's count moved while the disk was full ({left}, then {held(endpoint)})")
    if stored + left != EVENTS or not 0 < stored < EVENTS:
        RUN.fail(f"with the disk full {stored} events are stored and {left} left on the reader, of {EVENTS}")

    # Room again: collection resumes by itself.
    os.remove(FILLER)
    RUN.wait_for("every event stored", lambda: sql("SELECT COUNT(*) FROM events")[0][0] >= EVENTS, 120)
    RUN.wait_for("the reader emptied", lambda: held(endpoint) == 0, 60)
    rows = sql("SELECT raw, COUNT(*) FROM events GROUP BY raw")
    expected = subprocess.run([os.path.join(BIN, "tarvik-reader-emulator"), "--events", str(EVENTS),
                               "--list-events"], capture_output=True, text=True, check=True).stdout
    expected = [line for line in expected.splitlines() if line and line[0].isdigit()]
    twice = [raw for raw, n in rows if n != 1]
    if len(rows) != EVENTS or twice or len(expected) != EVENTS:
        RUN.fail(f"{len(rows)} distinct events of {EVENTS}, {len(twice)} stored more than once")
    service.send_signal(signal.SIGTERM)
    service.wait(timeout=30)
    print(f"disk-full test: passed ({stored} events stored before the disk was full, {left} kept on the reader "
          f"until there was room; all {EVENTS} exactly once)")


if __name__ == "__main__":
    main()
