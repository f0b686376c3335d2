"""The exchange against readers whose replies come late, and against a
reader that goes away: each request takes its own reply, and a download
neither loses nor repeats events."""
import os
import threading
import unittest

from fixtures import Emulator, check_download, event_memory
import tarvik  # noqa: E402 - fixtures puts the package on the path


class LateReplies(unittest.TestCase):
    def test_a_late_reply_of_another_request_is_passed_over_unless_it_may_have_taken_the_layout(self):
        # A request whose reply is left unread (as another process's, or a
        # host that gave up) comes back 100 ms late, while the next request
        # waits for its own.
        with Emulator("--address", "1", "--address", "2", "--mobile", "2", "--events", "3", "--delay-ms", "100") as e:
            cases = [
                # late request, the read that follows, retries, what it gives
                (("RequestLogStatus", 1), lambda r: r.firmware(1).text, 0, "2.15"),
                (("RequestFirmwareVersion", 1), lambda r: r.log_status(1).value_a, 0, 3),
                # 06 is one of the image request's mode codes: the late page
                # may have taken its layout, so it fails, and is asked again.
                (("RequestNumerousEvents", 2, 1), lambda r: len(r.image(2)), 0, tarvik.LateReply),
                (("RequestNumerousEvents", 2, 1), lambda r: len(r.image(2)), 1, 78000),
            ]
            for late, read, retries, expected in cases:
                with self.subTest(late=late, retries=retries), \
                        tarvik.Reader.tcp("127.0.0.1", e.port, reply_timeout=0.5, retries=retries) as reader:
                    with reader.turn():
                        getattr(tarvik.lib, late[0])(*late[1:])
                    if isinstance(expected, type):
                        with self.assertRaisesRegex(expected, "late reply"):
                            read(reader)
                    else:
                        self.assertEqual(read(reader), expected)

    def test_a_reader_slower_than_the_time_out_is_served_at_its_own_pace(self):
        # Every reply comes 1.4 times the time-out late: it is taken while
        # the time-out settles, once, and the download goes through in one
        # run (a reply up to twice the time-out late would be, less the
        # poll's granularity; 1.4 keeps clear of that edge on a busy machine).
        with Emulator("--address", "1", "--events", "600", "--delay-ms", "210") as e:
            for transport in ("tcp", "serial"):
                with self.subTest(transport), self._reader(e, transport, 0.15) as reader:
                    self.assertEqual(reader.firmware(1).text, "2.15")
            lines = []
            with tarvik.Reader.tcp("127.0.0.1", e.port, reply_timeout=0.15) as reader:
                for event in reader.events(1, delete=True):
                    lines.append(event.line() + "\n")
                self.assertEqual(reader.log_status(1).value_a, 0)
            check_download(self, event_memory("--address", "1", "--events", "600"), lines)

    def test_a_reply_after_the_time_out_is_taken_only_as_the_first_frame_on_a_settled_link(self):
        def left_unread(reader, warm_up=0):
            # A log-status request left unread (as another program's): its
            # reply comes first, the firmware reply 50 or 100 ms behind it,
            # after the time-out.
            for _ in range(warm_up):
                reader.firmware(1)
            with reader.turn():
                tarvik.lib.RequestLogStatus(1)
            reader.firmware(1)

        cases = [
            # the emulator's faults, what is asked, why the late reply is not taken
            (("--delay-ms", "50", "--late-every", "2", "--late-ms", "250"), lambda r: left_unread(r, 1),
             "RequestFirmwareVersion", "another reply came while the link settled"),
            (("--delay-ms", "100"), left_unread, "RequestFirmwareVersion", "another reply was passed over before"),
            # A link just opened counts as unsettled for a delete.
            (("--delay-ms", "300"), lambda r: r.clear_events(1), "DeleteAllEvents", "a delete on a link just opened"),
        ]
        for fault, ask, request, why in cases:
            with self.subTest(why), Emulator("--address", "1", "--events", "3", *fault) as e, \
                    self._reader(e, "tcp", 0.15) as reader:
                with self.assertRaisesRegex(tarvik.Timeout, "%s: no reply within 150 ms" % request):
                    ask(reader)

    def test_the_error_reply_answers_also_after_the_time_out(self):
        # The reader refuses the request (code 28) 1.4 times the time-out
        # late: its refusal, with its error code, not a time-out.
        for delay in ("0", "210"):
            with self.subTest(delay), Emulator("--unknown", "40", "--delay-ms", delay) as e:
                with tarvik.Reader.tcp("127.0.0.1", e.port, reply_timeout=0.15, retries=2) as reader:
                    with self.assertRaises(tarvik.ReplyError) as refused:
                        reader.firmware(1)
                    self.assertEqual((refused.exception.code, refused.exception.reader_error), (-4, 1))

    @staticmethod
    def _reader(emulator, transport, reply_timeout):
        if transport == "tcp":
            return tarvik.Reader.tcp("127.0.0.1", emulator.port, reply_timeout=reply_timeout)
        return tarvik.Reader.serial(emulator.serial, 115200, reply_timeout=reply_timeout)


class LostReader(unittest.TestCase):
    def test_a_reader_that_goes_away_is_reported_as_a_lost_connection_at_once(self):
        # Its replies never come; it goes away while one is awaited, well
        # within the reply time-out.
        e = Emulator("--address", "1", "--events", "600", "--drop-every", "1")
        try:
            with tarvik.Reader.tcp("127.0.0.1", e.port, reply_timeout=30) as reader:
                threading.Timer(0.2, e.process.kill).start()
                for attempt, request in (("while a reply is awaited", lambda: reader.firmware(1)),
                                         ("afterwards", lambda: list(reader.events(1, delete=True)))):
                    with self.subTest(attempt), self.assertRaises(tarvik.TransportError) as lost:
                        request()
                    self.assertIn("127.0.0.1:%d" % e.port, str(lost.exception))
                    if lost.exception.errno:
                        self.assertIn(os.strerror(lost.exception.errno), str(lost.exception))
        finally:
            e.stop()

    def test_a_delete_whose_reply_is_lost_with_the_reader_is_unconfirmed_with_its_count(self):
        with Emulator("--address", "1", "--events", "600", "--drop-every", "2") as e:
            # The time-out is also the quiet the download waits for first.
            with tarvik.Reader.tcp("127.0.0.1", e.port, reply_timeout=1.5) as reader:
                handed = []
                with self.assertRaises(tarvik.DeleteUnconfirmed) as unconfirmed:
                    for event in reader.events(1, delete=True):
                        handed.append(event)
                        if len(handed) == 255:
                            # The page is out; its delete's reply is dropped,
                            # and the reader goes while it is awaited.
                            threading.Timer(0.2, e.process.kill).start()
                self.assertEqual(unconfirmed.exception.count, 255)
                self.assertIsInstance(unconfirmed.exception.__cause__, tarvik.TransportError)
                self.assertEqual(len(handed), 255)


if __name__ == "__main__":
    unittest.main()
