"""Downloads with deletion from a reader holding 3000 events whose replies
come late, get lost or arrive damaged, over a pty and over TCP: run after
run until the reader is empty, every event is handed out, in order, and
only the events of a delete reported unconfirmed are handed out twice."""
import os
import sys
import unittest

from fixtures import Emulator, check_download, event_memory
import tarvik  # noqa: E402 - fixtures puts the package on the path

REPLY_TIMEOUT = 0.2
RUNS = 60
# With faults every Nth reply, an odd N keeps hitting pages (the page asked
# again shifts the rest by one) and an even N keeps hitting deletes.
FAULTS = [
    # transport, the emulator's fault: later than the time-out, about as late, lost, damaged
    ("tcp", "--late-every", "5", "--late-ms", "300"),
    ("serial", "--late-every", "5", "--late-ms", "300"),
    ("tcp", "--late-every", "4", "--late-ms", "220"),
    ("tcp", "--drop-every", "7"),
    ("tcp", "--corrupt-every", "5"),
    ("serial", "--corrupt-every", "6"),
]


def download(reader):
    """Downloads with deletion until a run ends with the reader empty: the
    lines handed out, the runs, and the events of unconfirmed deletes."""
    lines, admitted = [], 0
    for run in range(1, RUNS + 1):
        try:
            for event in reader.events(1, delete=True):
                lines.append(event.line() + "\n")
            return lines, run, admitted
        except tarvik.DeleteUnconfirmed as unconfirmed:
            admitted += unconfirmed.count
        except (tarvik.Timeout, tarvik.ReplyError):
            pass  # a page failed every attempt: the next run asks again
    raise AssertionError("the reader was not empty after %d runs" % RUNS)


class DownloadWithFaults(unittest.TestCase):
    def test_every_event_is_handed_out_and_only_unconfirmed_ones_twice(self):
        expected = event_memory("--address", "1", "--events", "3000")
        for transport, *fault in FAULTS:
            with self.subTest(transport=transport, fault=" ".join(fault)), \
                    Emulator("--address", "1", "--events", "3000", *fault) as emulator:
                if transport == "tcp":
                    reader = tarvik.Reader.tcp("127.0.0.1", emulator.port, reply_timeout=REPLY_TIMEOUT, retries=3)
                else:
                    reader = tarvik.Reader.serial(emulator.serial, 115200, reply_timeout=REPLY_TIMEOUT, retries=3)
                with reader:
                    lines, runs, admitted = download(reader)
                    self.assertEqual(reader.log_status(1).value_a, 0)
                check_download(self, expected, lines, admitted)
                if os.environ.get("TARVIK_DOWNLOAD_FIGURES"):
                    print("\n%s %s: %d events written in %d runs, %d twice, %d admitted"
                          % (transport, " ".join(fault), len(lines), runs, len(lines) - 3000, admitted),
                          file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
