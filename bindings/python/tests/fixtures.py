"""What the tests share: the reader emulator (TARVIK_EMULATOR) on a pty and
over TCP, and the repository's download checker."""
import os
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
CHECK_DOWNLOAD = os.path.join(HERE, "..", "..", "..", "tests", "tools", "check_download.py")
HEADER = os.path.join(HERE, "..", "..", "..", "include", "tarvik.h")


class Emulator:
    """A reader emulator on a pty (``serial``) and on a free TCP port
    (``port``), playing the readers its arguments say."""

    def __init__(self, *arguments):
        self.process = subprocess.Popen([os.environ["TARVIK_EMULATOR"], "--pty", "--tcp", "0", *arguments],
                                        stdout=subprocess.PIPE, text=True)
        self.serial = self.port = None
        while self.serial is None or self.port is None:
            line = self.process.stdout.readline().strip()
            if not line:
                raise RuntimeError("the emulator did not start")
            if line.startswith("serial "):
                self.serial = line[7:]
            if line.startswith("tcp "):
                self.port = int(line.rsplit(":", 1)[1])

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def event_memory(*arguments):
    """The events an emulator started with these arguments holds, as the
    lines a download writes."""
    return subprocess.run([os.environ["TARVIK_EMULATOR"], *arguments, "--list-events"], stdout=subprocess.PIPE,
                          text=True, check=True).stdout


def check_download(case, expected, lines, admitted=0):
    """Fails ``case`` unless the downloaded ``lines`` hold every event of
    ``expected`` in order, none foreign, and at most ``admitted`` twice."""
    with tempfile.TemporaryDirectory() as work:
        paths = os.path.join(work, "expected"), os.path.join(work, "got")
        for path, text in zip(paths, (expected, "".join(lines))):
            with open(path, "w") as f:
                f.write(text)
        checked = subprocess.run([sys.executable, CHECK_DOWNLOAD, *paths, "--admitted", str(admitted)],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    case.assertEqual(checked.returncode, 0, checked.stdout)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
