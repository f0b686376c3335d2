"""The Python binding against the reader emulator, over TCP and a pty, and
against the substitute SDK.

    TARVIK_LIBRARY=.../libtarvik.so.0 TARVIK_EMULATOR=.../tarvik-reader-emulator \\
    LD_LIBRARY_PATH=.../substitute-sdk python3 -m unittest discover -s bindings/python/tests
"""
import datetime
import os
import subprocess
import tempfile
import threading
import unittest

from fixtures import Emulator, free_port
import tarvik  # noqa: E402 - fixtures puts the package on the path


class Readers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.a = Emulator("--address", "1", "--address", "2", "--mobile", "2", "--events", "3")
        cls.b = Emulator("--address", "1", "--events", "9")

    @classmethod
    def tearDownClass(cls):
        cls.a.stop()
        cls.b.stop()

    def test_every_export_is_declared_with_its_parameters(self):
        self.assertEqual(len(tarvik.EXPORTS), 251)
        for name, _, parameters in tarvik.EXPORTS:
            self.assertEqual(len(getattr(tarvik.lib, name).argtypes), len(parameters), name)

    def test_each_reader_object_talks_to_its_own_reader(self):
        with tarvik.Reader.tcp("127.0.0.1", self.a.port) as a, tarvik.Reader.tcp("127.0.0.1", self.b.port) as b, \
                tarvik.Reader.serial(self.a.serial, 115200) as s:
            self.assertEqual(len(list(a.events(1))), 3)
            self.assertEqual(len(list(b.events(1))), 9)
            self.assertEqual(len(list(s.events(1))), 3, "the serial line reaches emulator a")
            # Threads on all three take turns.
            failures = []

            def work(reader, expected):
                try:
                    for _ in range(20):
                        self.assertEqual(reader.log_status(1).value_a, expected)
                except Exception as error:  # noqa: BLE001 - reported below
                    failures.append(error)

            threads = [threading.Thread(target=work, args=(r, n)) for r, n in ((a, 3), (b, 9), (s, 3))]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            self.assertEqual(failures, [])

    def test_the_readers_requests_in_python_terms(self):
        with tarvik.Reader.tcp("127.0.0.1", self.a.port, reply_timeout=0.3) as reader:
            self.assertEqual(reader.firmware(1), tarvik.Firmware(2, 15, "2.15", 0x15))
            reader.set_clock(1, datetime.datetime(2026, 12, 24, 17, 5, 9))
            reader.lock(1)
            self.assertEqual(reader.status(1).status, 1, "locked")
            reader.unlock(1)
            reader.relay(1, seconds=3)
            reader.buzzer(1, 2)
            reader.display(1, "HELLO")
            reader.add_user(1, 4711, name="PYTHON", identifier="0123456789abcdef0a1b", attributes=(1, 2, 3, 4))
            user = reader.user(1, 4711)
            self.assertEqual(user, tarvik.User(4711, (1, 2, 3, 4), "0123456789ABCDEF0A1B", "PYTHON" + " " * 10))
            self.assertIn(user, list(reader.users(1, 4700, 4720)))
            reader.delete_user(1, 4711)
            self.assertIsNone(reader.user(1, 4711))
            config = reader.config(1)
            self.assertEqual(len(config), 25)
            reader.set_config(1, config)
            self.assertEqual(reader.config(1), config, "what config() hands out, set_config() takes")
            reader.set_parameter(1, 3, 200)
            self.assertEqual(len(reader.parameters(1)), 7)
            self.assertEqual(len(reader.image(2)), 78000)
            with self.assertRaises(tarvik.ReplyError):
                reader.log_status(2)  # a mobile reader answers with its image
            # A reader that keeps no images answers with its log status: said
            # as such, not as a damaged reply.
            with self.assertRaisesRegex(tarvik.Unsupported, "reader 1 keeps no images"):
                reader.image(1)
            self.assertEqual(reader.log_status(1).value_a, 3, "the next exchange is not put off by it")

    def test_arguments_outside_their_range_are_refused_before_anything_is_sent(self):
        with tarvik.Reader.tcp("127.0.0.1", self.a.port) as reader:
            cases = [
                lambda: reader.add_user(1, 70000), lambda: reader.add_user(1, -1), lambda: list(reader.events(300)),
                lambda: reader.relay(1, seconds=300), lambda: reader.buzzer(1, 1000),
                lambda: reader.set_parameter(1, 3, -1), lambda: reader.set_parameter(1, 3, 70000),
                lambda: reader.add_user(1, 1, name="N" * 17), lambda: reader.display(1, "caf\u00e9"),
                lambda: reader.add_user(1, 1, identifier="12345"), lambda: reader.add_user(1, 1, identifier="G" * 20),
                lambda: tarvik.lib.SetBanner(1, b"x" * 65), lambda: reader.set_config(1, bytes(26)),
                lambda: reader.set_clock(1, datetime.datetime(1999, 1, 1)),
            ]
            # Every integer parameter of the export table, one past each end.
            for name, _, parameters in tarvik.EXPORTS:
                for i, (_, code, limits, _) in enumerate(parameters):
                    if limits is None:
                        continue
                    for bad in (limits[0] - 1, limits[1] + 1):
                        arguments = [p[2][0] if p[1] == "i32" and p[2] else 0 if p[1] == "i32" else None
                                     for p in parameters]
                        arguments[i] = bad
                        cases.append(lambda n=name, a=arguments: getattr(tarvik.lib, n)(*a))
            before = tarvik.lib.GetTransBf()
            for case in cases:
                with self.assertRaises(ValueError):
                    case()
            self.assertEqual(tarvik.lib.GetTransBf(), before, "nothing was sent")
            self.assertEqual(tarvik.lib.SetBanner(1, b"x" * 64), 1, "a block of its size is taken as bytes")

    def test_a_serial_reader_waits_long_enough_for_a_page_at_a_slow_baud_rate(self):
        with tarvik.Reader.serial(self.a.serial, 9600, reply_timeout=0.5) as reader:
            self.assertGreater(reader.reply_time("RequestNumerousEvents"), 4.0)
            self.assertLess(reader.reply_time("RequestFirmwareVersion"), 0.6)

    def test_failures_are_exceptions(self):
        with self.assertRaises(tarvik.TransportError) as refused:
            tarvik.Reader.tcp("127.0.0.1", 1, timeout=2.0)
        self.assertNotEqual(refused.exception.errno, 0)
        with tarvik.Reader.tcp("127.0.0.1", self.a.port, reply_timeout=0.3) as reader:
            with self.assertRaises(tarvik.Timeout):
                reader.exchange("RequestEvent", 9)  # nobody at address 9
        with self.assertRaises(tarvik.TransportError):
            tarvik.Reader.serial("/no/such/port")
        with tarvik.Reader.serial(self.a.serial, 115200):
            with self.assertRaises(tarvik.TransportError):
                tarvik.Reader.serial(self.b.serial, 115200)


class SafeDeletion(unittest.TestCase):
    def test_no_event_is_lost_when_replies_are_lost_or_the_consumer_stops(self):
        emulator = Emulator("--address", "1", "--events", "600", "--drop-every", "4")
        try:
            with tarvik.Reader.tcp("127.0.0.1", emulator.port, reply_timeout=0.3, retries=3) as reader:
                for event in reader.events(1, delete=True):
                    break  # a break deletes nothing
                held = 600
                seen = set()
                for _ in range(20):
                    try:
                        for event in reader.events(1, delete=True):
                            seen.add((event.type, event.user, event.info, event.extra))
                    except tarvik.Timeout:
                        continue  # a delete's reply was lost: download again
                    break
                held = reader.log_status(1).value_a
            self.assertEqual(held, 0)
            self.assertEqual(len(seen), 600, "every event was handed out before it was deleted")
        finally:
            emulator.stop()


class ServerAndBiometrics(unittest.TestCase):
    def test_an_identification_pushed_by_a_reader_is_answered_through_the_binding(self):
        port = free_port()
        with tempfile.TemporaryDirectory() as work, tarvik.Server(port) as server:
            template = os.path.join(work, "finger.fim")
            with open(template, "wb") as f:
                f.write(bytes(range(256)) + bytes(148))
            pushed = subprocess.Popen([os.environ["TARVIK_EMULATOR"], "--push", "127.0.0.1:%d" % port,
                                       "--template", template], stdout=subprocess.PIPE, text=True)
            request = server.next_request(timeout=10)
            self.assertIsNotNone(request)
            self.assertEqual(request.template[:256], bytes(range(256)))
            self.assertEqual(request.remote, "127.0.0.1")
            self.assertTrue(server.answer(request, "WELCOME PYTHON"))
            out, _ = pushed.communicate(timeout=10)
            self.assertIn('display: "WELCOME PYTHON', out)

    def test_an_enrolment_on_the_substitute_scanner(self):
        if not tarvik.biometrics.scanner():
            self.skipTest("no substitute SDK on the library path")
        tarvik.biometrics.clear()
        enrolment = tarvik.biometrics.enrol(1003)
        self.assertEqual(len(enrolment.template1), 404)
        self.assertTrue(enrolment.samples and all(s[0] == 1003 for s in enrolment.samples))
        self.assertEqual(tarvik.biometrics.count(), len(enrolment.samples))
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "users.db")
            tarvik.biometrics.save(path)
            tarvik.biometrics.clear()
            tarvik.biometrics.load(path)
        self.assertEqual(tarvik.biometrics.count(), len(enrolment.samples))

    def test_a_request_identified_on_the_host_reaches_the_host_with_its_user(self):
        if not tarvik.biometrics.scanner():
            self.skipTest("no substitute SDK on the library path")
        tarvik.biometrics.clear()
        enrolment = tarvik.biometrics.enrol(2207)
        port = free_port()
        with tempfile.TemporaryDirectory() as work, tarvik.Server(port) as server:
            template = os.path.join(work, "finger.fim")
            with open(template, "wb") as f:
                f.write(enrolment.template1)
            pushed = subprocess.Popen([os.environ["TARVIK_EMULATOR"], "--push", "127.0.0.1:%d" % port,
                                       "--template", template], stdout=subprocess.PIPE, text=True)
            request = server.next_request(timeout=10)
            self.assertIsNotNone(request)
            self.assertEqual(request.user, 2207, "identified on the host, and still handed to it")
            self.assertTrue(server.answer(request, "HELLO 2207"))
            out, _ = pushed.communicate(timeout=10)
            self.assertIn('display: "HELLO 2207', out)
        tarvik.biometrics.clear()


if __name__ == "__main__":
    unittest.main()
