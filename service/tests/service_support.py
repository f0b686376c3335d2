"""A real tarvikd for the HTTP tests: emulated readers on TCP, the service's
own configuration with every port one the system has free, its HTTP side
reached as the Host of http_support is."""

import os
import signal
import socket
import subprocess
import tempfile
import time

from http_support import request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Site:
    """tarvikd over an SQLite file with one emulator per reader; `readers`
    maps each reader's name to the events its memory holds at start."""

    def __init__(self, bin_dir, substitute_sdk, readers, token, finger=3):
        self.bin_dir = bin_dir
        self.folder = tempfile.mkdtemp(prefix="tarvikd-site-")
        self.env = dict(os.environ, LD_LIBRARY_PATH=substitute_sdk, TARVIK_SUBSTITUTE_FINGER=str(finger))
        self.emulators = {}
        self.tcp = {}
        for name, events in readers.items():
            self.start_reader(name, events)
        self.port, self.server_port = free_port(), free_port()
        self.config = os.path.join(self.folder, "tarvikd.toml")
        with open(self.config, "w") as f:
            f.write(f'[service]\npoll_interval_ms = 200\nreply_timeout_ms = 1000\n\n'
                    f'[database]\nurl = "sqlite:{self.folder}/site.db"\n\n'
                    f'[http]\nlisten = "127.0.0.1:{self.port}"\ntoken = "{token}"\n\n'
                    f'[server]\nport = {self.server_port}\n\n[scanner]\nenabled = true\n')
            for name in readers:
                f.write(f'\n[[reader]]\nname = "{name}"\ntcp = "{self.tcp[name]}"\naddress = 1\n')
        self.log = open(os.path.join(self.folder, "tarvikd.log"), "w+")
        self.service = subprocess.Popen([os.path.join(bin_dir, "tarvikd"), "--config", self.config],
                                        stdout=self.log, stderr=subprocess.STDOUT, env=self.env)
        end = time.monotonic() + 30
        while time.monotonic() < end:
            try:
                if request(self.port, "GET", "/api/readers")[0] == 200:
                    return
            except OSError:
                time.sleep(0.1)
        raise RuntimeError("tarvikd did not start: " + self.log_text())

    def start_reader(self, name, events):
        out = os.path.join(self.folder, name + ".emulator")
        with open(out, "w") as f:
            process = subprocess.Popen([os.path.join(self.bin_dir, "tarvik-reader-emulator"), "--tcp",
                                        self.tcp[name].split(":")[1] if name in self.tcp else "0", "--events",
                                        str(events)], stdout=f, stderr=subprocess.DEVNULL)
        self.emulators[name] = process
        for _ in range(250):
            with open(out) as f:
                lines = [line.split()[1] for line in f if line.startswith("tcp ")]
            if lines:
                self.tcp[name] = lines[0]
                return
            time.sleep(0.02)
        raise RuntimeError("the emulator for " + name + " did not start")

    def stop_reader(self, name):
        self.emulators[name].kill()
        self.emulators[name].wait()

    def reader_events(self, events):
        """The events an emulator holds at start, as its --list-events prints them."""
        out = subprocess.run([os.path.join(self.bin_dir, "tarvik-reader-emulator"), "--events", str(events),
                              "--list-events"], capture_output=True, text=True, check=True).stdout
        return [line.split(",") for line in out.splitlines() if line and line[0].isdigit()]

    def push(self, template):
        """A reader's identification request; the display text it was answered with."""
        out = subprocess.run([os.path.join(self.bin_dir, "tarvik-reader-emulator"), "--push",
                              f"127.0.0.1:{self.server_port}", "--template", template],
                             capture_output=True, text=True, timeout=60).stdout
        return out.split('display: "')[1].split('"')[0].strip() if 'display: "' in out else None

    def capture(self, path, finger):
        """A template of the simulated scanner's finger, as a reader would push it."""
        env = dict(self.env, TARVIK_SUBSTITUTE_FINGER=str(finger), TARVIK_SUBSTITUTE_PRESS="5")
        subprocess.run([os.path.join(self.bin_dir, "tarvik"), "capture", path], env=env, check=True,
                       capture_output=True)
        return path

    def request(self, method, path, body=None, token=None, raw=None, headers=None):
        return request(self.port, method, path, body, token, raw, headers)

    def log_text(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()

    def stop(self):
        self.service.send_signal(signal.SIGTERM)
        try:
            self.service.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.service.kill()
        for process in self.emulators.values():
            if process.poll() is None:
                process.kill()
                process.wait()
