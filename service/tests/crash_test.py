#!/usr/bin/env python3
"""kill -9 of tarvikd and of its workers at random moments, against emulated
readers on a pty and over TCP that answer late and lose replies; at the end
the database holds every event the readers held exactly once.

  crash_test.py BIN_DIR [--kills N] [--events N] [--database sqlite|postgresql] [--outage]

With --database postgresql the connection comes from the PG* environment
and --outage stops that cluster for a few seconds halfway through the kills
(collection pauses and resumes by itself): run it under with_postgresql.sh."""
import argparse
import collections
import os
import random
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

# Two emulators, as a site has them: readers on one serial line, and readers
# behind one TCP port. Late and lost replies on both, damaged ones on the line.
LINES = [
    {"transport": "pty", "addresses": [1, 2], "share": 0.4, "faults": ["--late-every", "23", "--late-ms", "250",
                                                                         "--drop-every", "19", "--corrupt-every", "31"]},
    {"transport": "tcp", "addresses": [1, 2, 3], "share": 0.6, "faults": ["--late-every", "29", "--late-ms", "250",
                                                                           "--drop-every", "17"]},
]


spawned = []  # every emulator, stopped however the test ends


def fail(message):
    print("crash test: FAILED: " + message, file=sys.stderr)
    sys.exit(1)


class Database:
    def __init__(self, kind, folder):
        self.kind = kind
        self.path = os.path.join(folder, "tarvik.db")
        if kind == "postgresql":
            self.psql(["-c", "DROP SCHEMA public CASCADE; CREATE SCHEMA public;"])

    def outage(self, seconds):
        """Stops the cluster with_postgresql.sh started, and starts it again."""
        as_owner = ["runuser", "-u", "postgres", "--"] if os.geteuid() == 0 else []
        ctl = as_owner + [os.environ["TARVIKD_PG_CTL"], "-D", os.environ["TARVIKD_PG_DATA"]]
        subprocess.run(ctl + ["-m", "fast", "-w", "stop"], check=True, stdout=subprocess.DEVNULL)
        time.sleep(seconds)
        subprocess.run(ctl + ["-l", os.environ["TARVIKD_PG_LOG"], "-w", "start"], check=True,
                       stdout=subprocess.DEVNULL)

    def url(self):
        return "postgresql://" if self.kind == "postgresql" else "sqlite:" + self.path

    def psql(self, args):
        return subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1"] + args, check=True,
                              capture_output=True, text=True).stdout

    def rows(self, sql):
        if self.kind == "postgresql":
            out = self.psql(["-F", ",", "-c", sql])
            return [tuple(line.split(",")) for line in out.splitlines() if line]
        with sqlite3.connect(self.path, timeout=30) as c:
            return [tuple(str(v) for v in r) for r in c.execute(sql)]


def start_emulators(bin_dir, per_reader, folder):
    emulators = []
    for i, line in enumerate(LINES):
        args = [os.path.join(bin_dir, "tarvik-reader-emulator"), "--events", str(per_reader[i])]
        for a in line["addresses"]:
            args += ["--address", str(a)]
        expected = subprocess.run(args + ["--list-events"], check=True, capture_output=True, text=True).stdout
        live = args + (["--pty"] if line["transport"] == "pty" else ["--tcp", "0"]) + line["faults"]
        out = open(os.path.join(folder, "emulator%d.out" % i), "w+")
        p = subprocess.Popen(live, stdout=out, stderr=subprocess.DEVNULL)
        spawned.append(p)
        where = None
        for _ in range(200):
            out.seek(0)
            m = re.search(r"^(serial|tcp) (\S+)$", out.read(), re.M)
            if m:
                where = m.group(2)
                break
            time.sleep(0.02)
        if where is None:
            fail("emulator %d did not say where it listens" % i)
        emulators.append({"process": p, "where": where, "expected": expected, "line": line, "index": i})
    return emulators


def write_config(path, db, emulators):
    lines = [
        "[service]", "poll_interval_ms = 100", "page_events = 8", "reply_timeout_ms = 150",
        "worker_silence_ms = 5000", "restart_pause_ms = 20", "restart_pause_max_ms = 200",
        "[database]", 'url = "%s"' % db.url(),
        "[http]", 'listen = "127.0.0.1:0"',
    ]
    for e in emulators:
        for a in e["line"]["addresses"]:
            lines += ["[[reader]]", 'name = "line%d-%d"' % (e["index"], a), "address = %d" % a]
            if e["line"]["transport"] == "pty":
                lines += ['serial = "%s"' % e["where"]]
            else:
                lines += ['tcp = "%s"' % e["where"], 'group = "tcp"']
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def expected_events(emulators):
    want = collections.Counter()
    for e in emulators:
        for row in e["expected"].splitlines():
            address, rest = row.split(",", 1)
            want[("line%d-%s" % (e["index"], address), rest)] += 1
    return want


def stored_events(db):
    rows = db.rows("SELECT reader, type, user_id, info1, info2, info3, info4, extra FROM events WHERE kind = 'event'")
    return collections.Counter((r[0], ",".join(r[1:])) for r in rows)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin")
    ap.add_argument("--kills", type=int, default=200)
    ap.add_argument("--events", type=int, default=10000)
    ap.add_argument("--database", default="sqlite", choices=["sqlite", "postgresql"])
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--outage", action="store_true")
    a = ap.parse_args()
    seed = a.seed if a.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    print("crash test: seed %d, %d kills, %d events, %s" % (seed, a.kills, a.events, a.database))

    folder = tempfile.mkdtemp(prefix="tarvikd-crash-")
    per_reader = [int(a.events * l["share"]) // len(l["addresses"]) for l in LINES]
    per_reader[-1] += (a.events - sum(p * len(l["addresses"]) for p, l in zip(per_reader, LINES))) // len(
        LINES[-1]["addresses"])
    emulators = start_emulators(a.bin, per_reader, folder)
    want = expected_events(emulators)
    if sum(want.values()) != a.events or max(want.values()) != 1:
        fail("the emulators' events are not %d distinct ones" % a.events)
    db = Database(a.database, folder)
    config = os.path.join(folder, "tarvikd.toml")
    write_config(config, db, emulators)
    log = open(os.path.join(folder, "tarvikd.log"), "w")

    def start():
        return subprocess.Popen([os.path.join(a.bin, "tarvikd"), "--config", config], stderr=log)

    service = start()
    kills = collections.Counter()
    try:
        for n in range(a.kills):
            if a.outage and n == a.kills // 2:
                db.outage(3)
            time.sleep(rng.uniform(0.02, 0.5))
            workers = children(service.pid)
            if rng.random() < 0.3 or not workers:
                service.send_signal(signal.SIGKILL)
                service.wait()
                kills["service"] += 1
                service = start()
            else:
                try:
                    os.kill(rng.choice(workers), signal.SIGKILL)
                    kills["worker"] += 1
                except ProcessLookupError:
                    pass
        print("crash test: %d kills of the service, %d of a worker" % (kills["service"], kills["worker"]))
        # Then it runs on until the readers are empty and no mark is left.
        deadline = time.time() + 600
        while time.time() < deadline:
            time.sleep(1)
            if service.poll() is not None:
                fail("the service exited with %s (see %s)" % (service.returncode, log.name))
            try:
                got = stored_events(db)
                pending = db.rows("SELECT COUNT(*) FROM pending_deletes")[0][0]
            except (sqlite3.Error, subprocess.CalledProcessError):
                continue
            if sum(got.values()) >= a.events and pending == "0":
                break
        service.send_signal(signal.SIGTERM)
        if service.wait(timeout=60) != 0:
            fail("the service did not stop cleanly on SIGTERM: %s" % service.returncode)
    finally:
        if service.poll() is None:
            service.kill()
        for e in emulators:
            e["process"].kill()

    got = stored_events(db)
    missing = want - got
    doubled = {k: v for k, v in got.items() if v > 1}
    unknown = got - want
    if missing or doubled or unknown:
        sample = lambda c: list(c.items())[:5]
        fail("%d missing %s, %d stored twice %s, %d never held %s (seed %d, folder %s)" % (
            sum(missing.values()), sample(missing), len(doubled), list(doubled.items())[:5], sum(unknown.values()),
            sample(unknown), seed, folder))
    seqs = db.rows("SELECT reader, COUNT(*), MIN(seq), MAX(seq) FROM events GROUP BY reader")
    for reader, count, low, high in seqs:
        if int(low) != 1 or int(high) != int(count):
            fail("reader %s: sequence numbers %s to %s for %s events" % (reader, low, high, count))
    text = open(log.name).read()
    settled = len(re.findall(r"did not take place|took place", text))
    # The workers pause, or a supervisor started meanwhile waits for it.
    if a.outage and "database unavailable" not in text:
        fail("the database's outage went unnoticed")
    print("crash test: passed: %d events exactly once; %d pending deletes settled" % (a.events, settled))
    subprocess.run(["rm", "-rf", folder])


if __name__ == "__main__":
    # A time-out's SIGTERM still stops the service and the emulators.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        main()
    finally:
        for p in spawned:
            if p.poll() is None:
                p.kill()
