#!/usr/bin/env python3
"""tarvikd beside the library alone, on emulated readers over TCP loopback.

Rows, each over --rounds rounds with Tarvik's and the anchor's medians from
the same run, their spread (lowest-highest) and the machine's load:

  collection   events stored a second by tarvikd from --readers readers of
               --events events each (a worker each), into SQLite and, where
               a PostgreSQL server is reachable (PGHOST and friends, as
               service/tests/with_postgresql.sh sets them), into PostgreSQL; the anchor is the
               library alone: one `tarvik events --delete` a reader, all at
               once, writing CSV files. The service's time runs from its
               HTTP side answering to the last event committed.
  memory       the service's resident memory (supervisor and workers) per
               reader once every event is stored, against the peak of one
               `tarvik` download process (the median of them).
  identify     a reader's pushed template answered through tarvikd's server
               worker, against `tarvik serve` identifying against the same
               template: microseconds from the push to the answer, p50/p99.

  benchmarks/service_bench.py [--bin build/release/bin] [--readers 100] [--events 1000] [--rounds 3]
"""

import argparse
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import tempfile
import time
import urllib.request


DISPLAY_FRAME = 74  # the host's answer to a pushed template: the display text, framed


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def spread(values):
    return f"{min(values):.0f}-{max(values):.0f}"


def load():
    return "load " + " ".join(f"{x:.2f}" for x in os.getloadavg())


class Emulators:
    """One emulator process a reader, each on a TCP port of its own."""

    def __init__(self, bin_dir, folder, count, events):
        self.processes, self.endpoints = [], []
        for i in range(count):
            out = open(os.path.join(folder, f"emulator{i}.out"), "w+")
            self.processes.append(subprocess.Popen(
                [os.path.join(bin_dir, "tarvik-reader-emulator"), "--tcp", "0", "--events", str(events)],
                stdout=out, stderr=subprocess.DEVNULL))
            self.endpoints.append(out)
        for i, out in enumerate(self.endpoints):
            for _ in range(500):
                out.seek(0)
                found = [line.split()[1] for line in out if line.startswith("tcp ")]
                if found:
                    self.endpoints[i] = found[0]
                    break
                time.sleep(0.01)
            else:
                raise RuntimeError("an emulator did not start")

    def stop(self):
        for p in self.processes:
            p.kill()
            p.wait()


def http(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=10) as r:
        return r.read().decode()


def stored(port):
    text = http(port, "/metrics")
    return sum(int(m) for m in re.findall(r"^tarvik_events_stored_total\{[^}]*\} (\d+)$", text, re.M))


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    except (OSError, StopIteration):
        return 0


def descendants(pid):
    out = subprocess.run(["ps", "-o", "pid=", "--ppid", str(pid)], capture_output=True, text=True).stdout
    children = [int(x) for x in out.split()]
    return children + [d for c in children for d in descendants(c)]


class Service:
    def __init__(self, bin_dir, folder, url, readers, server=False, env=None):
        self.port = free_port()
        self.server_port = free_port() if server else 0
        config = os.path.join(folder, "tarvikd.toml")
        with open(config, "w") as f:
            f.write(f'[service]\npoll_interval_ms = 200\npage_events = 255\n\n[database]\nurl = "{url}"\n\n'
                    f'[http]\nlisten = "127.0.0.1:{self.port}"\ntoken = "bench-token"\n\n'
                    f'[server]\nport = {self.server_port}\n')
            for i, endpoint in enumerate(readers):
                f.write(f'\n[[reader]]\nname = "r{i}"\ntcp = "{endpoint}"\naddress = 1\n')
        self.log = open(os.path.join(folder, "tarvikd.log"), "w")
        self.process = subprocess.Popen([os.path.join(bin_dir, "tarvikd"), "--config", config], stdout=self.log,
                                        stderr=subprocess.STDOUT, env=env)
        end = time.monotonic() + 60
        while time.monotonic() < end:
            try:
                http(self.port, "/api/readers")
                return
            except OSError:
                time.sleep(0.02)
        raise RuntimeError("tarvikd did not start (see " + self.log.name + ")")

    def request(self, method, path, body):
        r = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=json.dumps(body).encode(),
                                   method=method, headers={"Authorization": "Bearer bench-token",
                                                           "Content-Type": "application/json"})
        with urllib.request.urlopen(r, timeout=10) as reply:
            return reply.status

    def memory_kb(self):
        return sum(rss_kb(p) for p in [self.process.pid] + descendants(self.process.pid))

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def postgresql_url(folder, round_number):
    """A fresh database on the server the environment names, or None."""
    if not os.environ.get("PGHOST") or not shutil.which("psql"):
        return None
    name = f"tarvik_bench_{os.getpid()}_{round_number}"
    made = subprocess.run(["psql", "-q", "-d", "postgres", "-c", f"CREATE DATABASE {name}"], capture_output=True)
    return f"postgresql:///{name}" if made.returncode == 0 else None


def collect_with_service(args, folder, url):
    emulators = Emulators(args.bin, folder, args.readers, args.events)
    service = Service(args.bin, folder, url, emulators.endpoints)
    try:
        began = time.monotonic()
        total = args.readers * args.events
        while stored(service.port) < total:
            if time.monotonic() - began > 600:
                raise RuntimeError("tarvikd did not store every event within 10 minutes")
            time.sleep(0.02)
        seconds = time.monotonic() - began
        return total / seconds, service.memory_kb() / args.readers
    finally:
        service.stop()
        emulators.stop()


def collect_with_library(args, folder):
    emulators = Emulators(args.bin, folder, args.readers, args.events)
    try:
        began = time.monotonic()
        downloads = [subprocess.Popen([os.path.join(args.bin, "tarvik"), "--tcp", endpoint, "--format", "csv",
                                       "events", "--delete"],
                                      stdout=open(os.path.join(folder, f"events{i}.csv"), "w"),
                                      stderr=subprocess.DEVNULL)
                     for i, endpoint in enumerate(emulators.endpoints)]
        failed, peaks = 0, []
        for d in downloads:
            _, status, usage = os.wait4(d.pid, 0)  # this process's own peak, not the largest child's
            d.returncode = os.waitstatus_to_exitcode(status)
            failed += d.returncode != 0
            peaks.append(usage.ru_maxrss)
        seconds = time.monotonic() - began
        if failed:
            raise RuntimeError(f"{failed} downloads failed")
        return args.readers * args.events / seconds, statistics.median(peaks)
    finally:
        emulators.stop()


def captured_push(bin_dir, env, template):
    """The bytes a reader pushes for `template`, caught by a listener that never answers."""
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        pusher = subprocess.Popen([os.path.join(bin_dir, "tarvik-reader-emulator"), "--push", f"127.0.0.1:{port}",
                                   "--template", template], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  env=env)
        connection, _ = listener.accept()
        connection.settimeout(0.5)
        data = b""
        try:
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                data += chunk
        except socket.timeout:
            pass
        connection.close()
        pusher.kill()
        pusher.wait()
        return data


def push_latencies(port, frame, count):
    """Microseconds from each push to the end of its answer (p50, p99), and the display texts answered."""
    latencies, texts = [], set()
    for _ in range(count):
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            began = time.perf_counter()
            s.sendall(frame)
            answer = b""
            while len(answer) < DISPLAY_FRAME:
                chunk = s.recv(4096)
                if not chunk:
                    raise RuntimeError("the server closed without an answer")
                answer += chunk
            latencies.append((time.perf_counter() - began) * 1e6)
            texts.add(bytes.fromhex(answer[5:5 + 64].decode()).decode("latin-1").strip())
    latencies.sort()
    return latencies[len(latencies) // 2], latencies[min(len(latencies) - 1, len(latencies) * 99 // 100)], texts


def wait_for_port(port, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.02)
    raise RuntimeError(f"nothing listens on {port}")


def identify(args, folder, env, pushes):
    template = os.path.join(folder, "finger.tpl")
    subprocess.run([os.path.join(args.bin, "tarvik"), "capture", template], env=dict(env, TARVIK_SUBSTITUTE_PRESS="5"),
                   check=True, capture_output=True)
    frame = captured_push(args.bin, env, template)
    # Through the service: the user and the template stored by its API.
    service = Service(args.bin, folder, f"sqlite:{folder}/identify.db", [], server=True, env=env)
    try:
        service.request("POST", "/api/users", {"id": 1003, "name": "Bench", "display_text": "Welcome"})
        with open(template, "rb") as f:
            service.request("POST", "/api/users/1003/templates", {"sample": 0, "data": f.read().hex()})
        wait_for_port(service.server_port)
        time.sleep(2)  # the server worker loads the templates again when they changed
        through_service = push_latencies(service.server_port, frame, pushes)
    finally:
        service.stop()
    # The library alone.
    database = os.path.join(folder, "identify.fdb")
    subprocess.run([os.path.join(args.bin, "tarvik"), "database", "add", database, "1003", template], env=env,
                   check=True, capture_output=True)
    users = os.path.join(folder, "users.csv")
    with open(users, "w") as f:
        f.write("1003,Welcome\n")
    port = free_port()
    serve = subprocess.Popen([os.path.join(args.bin, "tarvik"), "serve", "--port", str(port), "--database", database,
                              "--count", "0", "--users", users], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for_port(port)
        alone = push_latencies(port, frame, pushes)
    finally:
        serve.kill()
        serve.wait()
    return through_service, alone


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.path.join(here, "..", "build", "release", "bin"))
    parser.add_argument("--readers", type=int, default=100)
    parser.add_argument("--events", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--pushes", type=int, default=200)
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    sdk = os.path.join(args.bin, "..", "substitute-sdk")
    env = dict(os.environ, LD_LIBRARY_PATH=sdk, TARVIK_SUBSTITUTE_FINGER="3")

    print(f"tarvikd against the library alone: {args.readers} TCP readers of {args.events} events, "
          f"{args.rounds} rounds ({load()})")
    rows = {"sqlite": [], "postgresql": [], "library": [], "memory": [], "peak": []}
    for n in range(args.rounds):
        with tempfile.TemporaryDirectory(prefix="tarvik-service-bench-") as folder:
            rate, memory = collect_with_service(args, folder, f"sqlite:{folder}/site.db")
            rows["sqlite"].append(rate)
            rows["memory"].append(memory)
        with tempfile.TemporaryDirectory(prefix="tarvik-service-bench-") as folder:
            url = postgresql_url(folder, n)
            if url:
                rows["postgresql"].append(collect_with_service(args, folder, url)[0])
        with tempfile.TemporaryDirectory(prefix="tarvik-service-bench-") as folder:
            rate, peak = collect_with_library(args, folder)
            rows["library"].append(rate)
            rows["peak"].append(peak)
    anchor = statistics.median(rows["library"])
    print(f"  {'row':34} {'tarvikd':>12} {'spread':>19} {'anchor':>12} {'spread':>19} {'ratio':>6}")
    for name in ("sqlite", "postgresql"):
        if rows[name]:
            m = statistics.median(rows[name])
            print(f"  {'events stored/s into ' + name:34} {m:12.0f} {spread(rows[name]):>19} {anchor:12.0f} "
                  f"{spread(rows['library']):>19} {m / anchor:6.2f}")
        else:
            print(f"  events stored/s into {name}: no server reachable (run inside service/tests/with_postgresql.sh)")
    m, p = statistics.median(rows["memory"]), statistics.median(rows["peak"])
    print(f"  {'memory per reader, kB':34} {m:12.0f} {spread(rows['memory']):>19} {p:12.0f} "
          f"{spread(rows['peak']):>19} {m / p:6.2f}")

    service_p50, service_p99, alone_p50, alone_p99, answered = [], [], [], [], set()
    for _ in range(args.rounds):
        with tempfile.TemporaryDirectory(prefix="tarvik-service-bench-") as folder:
            (s50, s99, s_texts), (a50, a99, a_texts) = identify(args, folder, env, args.pushes)
            answered |= {"tarvikd: " + t for t in s_texts} | {"alone: " + t for t in a_texts}
            service_p50.append(s50)
            service_p99.append(s99)
            alone_p50.append(a50)
            alone_p99.append(a99)
    for label, ours, theirs in (("identification p50, us", service_p50, alone_p50),
                                ("identification p99, us", service_p99, alone_p99)):
        m, a = statistics.median(ours), statistics.median(theirs)
        print(f"  {label:34} {m:12.0f} {spread(ours):>19} {a:12.0f} {spread(theirs):>19} {m / a:6.2f}")
    print("  answered: " + ", ".join(f'"{t}"' for t in sorted(answered)))
    print(f"  ({load()}; the anchor of the collection rows is one `tarvik events --delete` a reader, all at once, "
          "and of the identification rows `tarvik serve` against the same template)")


if __name__ == "__main__":
    main()
