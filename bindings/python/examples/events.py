"""Prints the events of a network reader: python3 events.py HOST PORT [ADDRESS] [--delete]

With --delete every event is downloaded and deleted from the reader, a page
at a time, each page only after it has been printed. A delete whose reply was
lost ends it with "delete unconfirmed": those events may come again."""
import sys

import tarvik

host, port = sys.argv[1], int(sys.argv[2])
address = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3] != "--delete" else 1
delete = "--delete" in sys.argv
# Each line out before the next page's delete, also into a pipe or a file.
sys.stdout.reconfigure(line_buffering=True)
try:
    with tarvik.Reader.tcp(host, port, timeout=3.0) as reader:
        for event in reader.events(address, delete=delete):
            print(f"reader {event.address}: event {event.type}, user {event.user}")
except tarvik.TarvikError as failure:
    sys.exit(f"events: {failure}")
