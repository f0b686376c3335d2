"""What the binding refuses before anything is sent, and failures that
come as the binding's own exceptions instead of Python's."""
import datetime
import os
import re
import subprocess
import sys
import unittest

from fixtures import HEADER, Emulator
import tarvik  # noqa: E402 - fixtures puts the package on the path


class Refused(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emulator = Emulator("--address", "1", "--events", "3")

    @classmethod
    def tearDownClass(cls):
        cls.emulator.stop()

    def test_wrong_arguments_are_refused_before_anything_is_sent(self):
        with tarvik.Reader.tcp("127.0.0.1", self.emulator.port) as reader:
            t404, t400 = bytes(404), bytes(400)
            cases = [
                # Texts the readers would show as something else than written.
                (ValueError, lambda: reader.add_user(1, 1, name="A\nB")),
                (ValueError, lambda: reader.add_user(1, 1, name="A\x00")),
                (ValueError, lambda: reader.display(1, "LINE\x01")),
                (ValueError, lambda: reader.display(1, "TWO\nLINES")),
                (ValueError, lambda: reader.banner(1, "\x00")),
                (TypeError, lambda: reader.display(1, 5)),
                # A template is exactly its size, never padded into another.
                (ValueError, lambda: reader.add_user(1, 1, templates=(bytes(10), t404))),
                (ValueError, lambda: reader.record_template(1, 1, t404, bytes(405))),
                (ValueError, lambda: reader.record_template(1, 1, bytes(10), t404)),
                (ValueError, lambda: tarvik.lib.RecordPattern(1, 1, bytes(10), t404)),
                (ValueError, lambda: tarvik.lib.AddUser3040(1, 1, 1, 0, 0, 0, 0, b"0" * 20, b" " * 16, t404, t400)),
                (ValueError, lambda: tarvik.biometrics.add(1, bytes(10))),
                # Values of the wrong kind.
                (TypeError, lambda: reader.set_clock(1, datetime.date(2026, 12, 24))),
                (TypeError, lambda: tarvik.Reader.tcp(None, self.emulator.port)),
                (ValueError, lambda: tarvik.Reader.tcp("\u00fc" * 70 + ".invalid", self.emulator.port)),
                # A baud rate the library does not set would open at 19200.
                (ValueError, lambda: tarvik.Reader.serial(self.emulator.serial, 12345)),
                (ValueError, lambda: tarvik.Reader.tcp("127.0.0.1", self.emulator.port, reply_timeout=0)),
            ]
            before = tarvik.lib.GetTransBf()
            for refused, case in cases:
                with self.subTest(refused=refused.__name__, case=case.__code__.co_firstlineno):
                    with self.assertRaises(refused):
                        case()
            self.assertEqual(tarvik.lib.GetTransBf(), before, "nothing was sent")
            # The way out for a reader with a character set of its own, and
            # what the refused calls would have done when right.
            reader.display(1, b"\x01\x02 OWN CHARACTERS", raw=True)
            reader.add_user(1, 7, name="SEVEN", templates=(t404, t404))
        with tarvik.Reader.serial(self.emulator.serial, 115200) as reader:
            self.assertEqual(reader.firmware(1).minor, 15, "the refused rate left the port free")

    def test_the_baud_rates_are_those_of_the_header(self):
        if not os.path.exists(HEADER):
            self.skipTest("no header beside the binding")
        with open(HEADER) as f:
            rates = re.search(r"#define TARVIK_BAUD_RATES (.*)", f.read()).group(1)
        self.assertEqual(tarvik.BAUD_RATES, tuple(int(r) for r in rates.split(",")))

    def test_a_host_name_outside_ascii_is_looked_up(self):
        # Its ASCII form is looked up, and found nowhere (or, on a machine
        # whose name server does not answer, not within the time allowed).
        with self.assertRaises((tarvik.TransportError, tarvik.Timeout)) as failed:
            tarvik.Reader.tcp("b\u00fccher.invalid", 3001, timeout=3.0)
        if isinstance(failed.exception, tarvik.TransportError):
            self.assertIn(failed.exception.errno, (11001, 11002))
        self.assertIn("b\u00fccher.invalid", str(failed.exception))


class MissingLibrary(unittest.TestCase):
    def test_a_missing_library_is_a_tarvik_error_at_the_first_call(self):
        program = ("import sys; sys.path.insert(0, %r); import tarvik\n"
                   "try:\n"
                   "    tarvik.Reader.tcp('127.0.0.1', 3001)\n"
                   "except tarvik.LibraryNotFound as e:\n"
                   "    print(isinstance(e, tarvik.TarvikError), e)\n"
                   % os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
        environment = dict(os.environ, TARVIK_LIBRARY="/no/such/libtarvik.so.0")
        out = subprocess.run([sys.executable, "-c", program], env=environment, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True).stdout
        self.assertRegex(out, r"^True .*/no/such/libtarvik\.so\.0.*TARVIK_LIBRARY")


if __name__ == "__main__":
    unittest.main()
