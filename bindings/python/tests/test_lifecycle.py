"""A Reader dropped without close() gives back the serial port and its
connection entry."""
import gc
import unittest

from fixtures import Emulator
import tarvik  # noqa: E402 - fixtures puts the package on the path


class DroppedReaders(unittest.TestCase):
    def test_a_dropped_reader_releases_its_port_and_its_entry(self):
        with Emulator("--address", "1", "--events", "3") as emulator:
            # More than the library's entries, each dropped after one read.
            for _ in range(tarvik.Reader.ENTRIES + 20):
                self.assertEqual(tarvik.Reader.tcp("127.0.0.1", emulator.port).firmware(1).text, "2.15")
            reader = tarvik.Reader.tcp("127.0.0.1", emulator.port, index=7)
            del reader
            tarvik.Reader.tcp("127.0.0.1", emulator.port, index=7).close()
            # One held in a cycle goes with the cycle.
            cycle = [tarvik.Reader.serial(emulator.serial, 115200)]
            cycle.append(cycle)
            del cycle
            gc.collect()
            with tarvik.Reader.serial(emulator.serial, 115200) as reader:
                self.assertEqual(reader.log_status(1).value_a, 3)
            closed = tarvik.Reader.serial(emulator.serial, 115200)
            closed.close()
            with self.assertRaisesRegex(tarvik.TransportError, "closed"):
                closed.firmware(1)


if __name__ == "__main__":
    unittest.main()
