"""What the reader, the server and the scanner hand out, as plain records."""
from collections import namedtuple

Event = namedtuple("Event", "address type user info extra")
Event.__doc__ = """One 8-byte event record: the reader's address, the event type, the
user code (16 bits), the four info bytes and the extra byte, as the reader
stored them (the library passes them on unchanged)."""

Firmware = namedtuple("Firmware", "major minor text")
Firmware.__doc__ = """The firmware version: ``major`` the first byte, ``minor`` the second,
which holds two BCD digits; ``text`` reads them as the reader's maker
does: 0x02 0x15 is "2.15"."""

ReaderStatus = namedtuple("ReaderStatus", "address status data")
ReaderStatus.__doc__ = """The reader-status reply: the reader's address, its first byte
(``status``; the emulator answers 1 while locked) and the 3 bytes after it
(``data``), as the reader fills them."""

LogStatus = namedtuple("LogStatus", "address value_a value_b")
LogStatus.__doc__ = """The event memory's status: the reply's two 16-bit values; ``value_a``
is the number of events held."""

User = namedtuple("User", "code attributes identifier name")
User.__doc__ = """A user record: code (16 bits), the four attribute bytes, the
20-character identifier (hexadecimal digits, upper case) and the 16-byte
name block as text (trailing spaces kept)."""

Pattern = namedtuple("Pattern", "code template1 template2")
Pattern.__doc__ = """A user's two fingerprint templates (404 bytes each)."""

MatchRequest = namedtuple("MatchRequest", "address user finger sample time remote template text")
MatchRequest.__doc__ = """An identification request a reader pushed to the server: the reader's
address, user code, finger ID and sample number as the reader sent them
(0 when it sends none), ``time`` the identification time in
milliseconds (0 until answered), the reader's ``remote`` address as text,
the 404-byte ``template`` and the request's text (16 characters)."""

Enrolment = namedtuple("Enrolment", "user template1 template2 samples")
Enrolment.__doc__ = """A finger enrolled on the host's scanner: the user code, the two
templates, and the samples added to the identification database as
(user, finger, sample) triples."""
