#!/usr/bin/env python3
"""The supervisor's care of its workers, against emulated TCP readers in two
groups: a worker that falls silent is killed and restarted alone; a reload
with a mistake keeps the running configuration; a reload that changes one
group restarts only that group's worker; a reader that stops answering is
marked offline with its error while the other group goes on; SIGTERM stops
everything. And --check's answers.

  supervisor_test.py BIN_DIR"""
import os
import re
import signal
import sqlite3
import subprocess
import sys
import time

from scenario import Scenario

BIN = sys.argv[1]
RUN = Scenario("supervisor")
FOLDER, DB, LOG, processes = RUN.folder, RUN.db, RUN.log, RUN.processes
CONFIG = os.path.join(FOLDER, "tarvikd.toml")
fail, wait_for = RUN.fail, RUN.wait_for


def emulator(addresses, events):
    args = [os.path.join(BIN, "tarvik-reader-emulator"), "--tcp", "0", "--events", str(events)]
    for a in addresses:
        args += ["--address", str(a)]
    out = open(os.path.join(FOLDER, "emulator%d.out" % len(processes)), "w+")
    p = subprocess.Popen(args, stdout=out, stderr=subprocess.DEVNULL)
    processes.append(p)

    def where():
        out.seek(0)
        m = re.search(r"^tcp (\S+)$", out.read(), re.M)
        return m and m.group(1)
    return p, wait_for("emulator address", where)


def config(readers, extra=""):
    text = ("[service]\npoll_interval_ms = 100\nreply_timeout_ms = 200\nworker_silence_ms = 1500\n"
            "restart_pause_ms = 50\n[database]\nurl = \"sqlite:%s\"\n[http]\nlisten = \"127.0.0.1:0\"\n" % DB)
    for name, tcp, address, group in readers:
        text += '[[reader]]\nname = "%s"\ntcp = "%s"\naddress = %d\ngroup = "%s"\n' % (name, tcp, address, group)
    with open(CONFIG, "w") as f:
        f.write(text + extra)


def log():
    return open(LOG).read()


def pids():
    """The latest pid of each worker, from the log."""
    found = {}
    for name, pid in re.findall(r"worker (\S+) started \(pid (\d+)\)", log()):
        found[name] = int(pid)
    return found


def rows(sql):
    with sqlite3.connect(DB, timeout=30) as c:
        return c.execute(sql).fetchall()


def check_answers():
    bad = os.path.join(FOLDER, "bad.toml")
    with open(bad, "w") as f:
        f.write("[service]\npage_events = 0\n[[reader]]\nname = \"a\"\n")
    r = subprocess.run([os.path.join(BIN, "tarvikd"), "--check", bad], capture_output=True, text=True)
    if r.returncode != 1 or not r.stderr.startswith(bad + ":2: page_events: 0 is out of range") or \
            (bad + ":3: reader a: no transport") not in r.stderr:
        fail("--check of a bad file: %d %r" % (r.returncode, r.stderr))
    r = subprocess.run([os.path.join(BIN, "tarvikd"), "--config", bad], capture_output=True, text=True)
    if r.returncode != 1 or (bad + ":2:") not in r.stderr:
        fail("a start with a bad file: %d %r" % (r.returncode, r.stderr))
    r = subprocess.run([os.path.join(BIN, "tarvikd"), "--check", os.path.join(os.path.dirname(__file__), "..",
                                                                              "tarvikd.toml")],
                       capture_output=True, text=True)
    if r.returncode != 0 or r.stdout != "ok\n":
        fail("--check of the packaged file: %d %r %r" % (r.returncode, r.stdout, r.stderr))


def main():
    check_answers()
    north, north_at = emulator([1, 2], 300)
    south, south_at = emulator([1], 300)
    readers = [("n1", north_at, 1, "north"), ("n2", north_at, 2, "north"), ("s1", south_at, 1, "south")]
    config(readers)
    service = subprocess.Popen([os.path.join(BIN, "tarvikd"), "--config", CONFIG], stderr=open(LOG, "w"))
    processes.append(service)
    wait_for("both workers", lambda: {"tcp:north", "tcp:south"} <= set(pids()))
    wait_for("all 900 events", lambda: rows("SELECT COUNT(*) FROM events")[0][0] == 900)

    # A silent worker: killed and restarted, the other untouched.
    before = pids()
    os.kill(before["tcp:north"], signal.SIGSTOP)
    wait_for("the silent worker's kill", lambda: "worker tcp:north silent" in log())
    wait_for("its restart", lambda: pids()["tcp:north"] != before["tcp:north"])
    if pids()["tcp:south"] != before["tcp:south"]:
        fail("the other worker was restarted too")

    # A reload with a mistake: logged, the old configuration kept.
    before = pids()
    with open(CONFIG, "a") as f:
        f.write("[server]\nport = 123456\n")
    service.send_signal(signal.SIGHUP)
    wait_for("the refused reload", lambda: "reload refused: the running configuration stays" in log())
    if "tarvikd.toml:" not in log() or "port: 123456 is out of range" not in log():
        fail("the refused reload does not say where and why")

    # A reload that moves n2 to the south group: north and south restart,
    # a group that did not change does not.
    third, third_at = emulator([5], 40)
    config(readers + [("t5", third_at, 5, "third")])
    service.send_signal(signal.SIGHUP)
    wait_for("the reload", lambda: "configuration reloaded" in log())
    wait_for("the new worker", lambda: "tcp:third" in pids())
    after = pids()
    if after["tcp:north"] != before["tcp:north"] or after["tcp:south"] != before["tcp:south"]:
        fail("unchanged workers were restarted by the reload")
    wait_for("the new reader's events", lambda: rows("SELECT COUNT(*) FROM events WHERE reader = 't5'")[0][0] == 40)
    config(readers[:1] + [("n2", north_at, 2, "south"), readers[2], ("t5", third_at, 5, "third")])
    service.send_signal(signal.SIGHUP)
    wait_for("the second reload", lambda: log().count("configuration reloaded") == 2)
    wait_for("both changed workers restarted", lambda: pids()["tcp:north"] != after["tcp:north"] and
             pids()["tcp:south"] != after["tcp:south"])
    if pids()["tcp:third"] != after["tcp:third"]:
        fail("the third group's worker was restarted by a change elsewhere")

    # A reader that stops answering: offline with its error; the others on.
    south.kill()
    wait_for("s1 offline", lambda: rows("SELECT state, last_error FROM readers WHERE name = 's1'")[0][0] == "offline")
    error = rows("SELECT last_error FROM readers WHERE name = 's1'")[0][0]
    if not error:
        fail("s1 is offline without its error")
    if rows("SELECT state FROM readers WHERE name = 'n1'")[0][0] != "online":
        fail("n1 went offline with s1")

    total = rows("SELECT COUNT(*), COUNT(DISTINCT reader || raw) FROM events")[0]
    if total != (940, 940):
        fail("events stored: %s, not 940 distinct" % (total,))

    workers = list(pids().values())
    service.send_signal(signal.SIGTERM)
    if service.wait(timeout=30) != 0:
        fail("SIGTERM: exit status %s" % service.returncode)
    for pid in workers:
        if os.path.exists("/proc/%d" % pid) and "zombie" not in open("/proc/%d/status" % pid).read():
            fail("worker %d still runs after the stop" % pid)
    for p in processes:
        if p.poll() is None:
            p.kill()
    print("supervisor test: passed")
    subprocess.run(["rm", "-rf", FOLDER])


if __name__ == "__main__":
    RUN.run(main)
