"""The Python binding against the reader emulator, over TCP and a pty.

    TARVIK_LIBRARY=.../libtarvik.so.0 TARVIK_EMULATOR=.../tarvik-reader-emulator \\
        python3 -m unittest discover -s bindings/python/tests
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import tarvik  # noqa: E402


class Emulator:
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
        self.process.terminate()
        self.process.wait()


class Binding(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emulator = Emulator("--address", "1", "--address", "2", "--mobile", "2", "--events", "3")

    @classmethod
    def tearDownClass(cls):
        cls.emulator.stop()

    def test_every_export_is_declared(self):
        self.assertEqual(len(tarvik.EXPORTS), 251)
        for name, _, arguments in tarvik.EXPORTS:
            self.assertEqual(len(getattr(tarvik.lib, name).argtypes), len(arguments), name)

    def test_events_users_and_the_image_over_tcp(self):
        with tarvik.Reader.tcp("127.0.0.1", self.emulator.port) as reader:
            self.assertEqual(len(reader.events(1)), 3, "read, left on the reader")
            self.assertEqual(reader.add_user(1, 4711, name="PYTHON"), 0)
            self.assertEqual(len(reader.image(2)), 78000)
            drained = reader.events(1, delete=True)
            self.assertEqual(len(drained), 3)
            self.assertEqual(reader.events(1, delete=True), [], "deleted")

    def test_events_over_a_serial_line(self):
        with tarvik.Reader.serial(self.emulator.serial, 115200) as reader:
            self.assertIsInstance(reader.events(1), list)

    def test_failures_are_exceptions(self):
        with self.assertRaises(tarvik.TransportError) as refused:
            tarvik.Reader.tcp("127.0.0.1", 1, timeout=2.0)
        self.assertNotEqual(refused.exception.errno, 0)
        with tarvik.Reader.tcp("127.0.0.1", self.emulator.port, reply_timeout=0.3) as reader:
            with self.assertRaises(tarvik.Timeout):
                reader.exchange("RequestEvent", 9)  # nobody at address 9
        with self.assertRaises(tarvik.TransportError):
            tarvik.Reader.serial("/no/such/port")


if __name__ == "__main__":
    unittest.main()
