"""What the service's scenario tests share: a folder of their own, the
processes they started (killed when a check fails), the service's log shown
with a failure, and a wait for what the service should come to."""

import os
import signal
import socket
import sqlite3
import sys
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Scenario:
    def __init__(self, name):
        self.name = name
        self.folder = tempfile.mkdtemp(prefix=f"tarvikd-{name}-")
        self.db = os.path.join(self.folder, "tarvik.db")
        self.log = os.path.join(self.folder, "tarvikd.log")
        self.processes = []

    def fail(self, message):
        print(f"{self.name} test: FAILED: {message}", file=sys.stderr)
        try:
            print(open(self.log).read()[-3000:], file=sys.stderr)
        except OSError:
            pass
        self.stop_all()
        sys.exit(1)

    def stop_all(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()

    def run(self, main):
        """Runs the test; a time-out's SIGTERM or an unexpected error leaves
        no emulator or service behind."""
        signal.signal(signal.SIGTERM, lambda *_: self.fail("stopped by SIGTERM"))
        try:
            main()
        finally:
            self.stop_all()

    def wait_for(self, what, check, seconds=30):
        end = time.time() + seconds
        while time.time() < end:
            try:
                value = check()
            except sqlite3.OperationalError:  # the schema not there yet
                value = None
            if value:
                return value
            time.sleep(0.1)
        self.fail("no " + what + " within %d s" % seconds)
