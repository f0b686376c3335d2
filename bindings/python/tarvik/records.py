"""What the reader, the server and the scanner hand out, as plain records."""
from __future__ import annotations

from dataclasses import dataclass
from typing import Optional, Tuple


@dataclass(frozen=True)
class Event:
    """One 8-byte event record: the reader's address, the event type, the
    user code (16 bits), the four info bytes and the extra byte, as the reader
    stored them (the library passes them on unchanged)."""

    address: int
    type: int
    user: int
    info: Tuple[int, int, int, int]
    extra: int

    def line(self) -> str:
        """The event as the tool's CSV writes it:
        ``reader,type,user,info1,info2,info3,info4,extra``."""
        return ",".join(str(v) for v in (self.address, self.type, self.user, *self.info, self.extra))


@dataclass(frozen=True)
class Firmware:
    """The firmware version: ``major`` the first byte, ``minor`` the number
    the second byte's two BCD digits read (15 for 0x15; None when they are
    no decimal digits), ``text`` as the reader's maker writes it (0x02 0x15
    is "2.15"), and ``minor_bcd`` the second byte as it came (0x15)."""

    major: int
    minor: Optional[int]
    text: str
    minor_bcd: int

    @classmethod
    def from_bytes(cls, high: int, low: int) -> "Firmware":
        tens, ones = low >> 4, low & 0x0F
        minor = tens * 10 + ones if tens < 10 and ones < 10 else None
        return cls(high, minor, "%d.%02X" % (high, low), low)


@dataclass(frozen=True)
class ReaderStatus:
    """The reader-status reply: the reader's address, its first byte
    (``status``; the emulator answers 1 while locked) and the 3 bytes after it
    (``data``, as the reader fills them; empty when it answered with the
    status alone)."""

    address: int
    status: int
    data: bytes


@dataclass(frozen=True)
class LogStatus:
    """The event memory's status: the reply's two 16-bit values; ``value_a``
    is the number of events held."""

    address: int
    value_a: int
    value_b: int


@dataclass(frozen=True)
class User:
    """A user record: code (16 bits), the four attribute bytes, the
    20-character identifier (hexadecimal digits, upper case) and the 16-byte
    name block as text (trailing spaces kept)."""

    code: int
    attributes: Tuple[int, int, int, int]
    identifier: str
    name: str


@dataclass(frozen=True)
class Pattern:
    """A user's two fingerprint templates (404 bytes each)."""

    code: int
    template1: bytes
    template2: bytes


@dataclass(frozen=True)
class MatchRequest:
    """An identification request a reader pushed to the server: the reader's
    address; the user code, finger ID and sample number, which for a
    template are those the host's identification found (0 when it found
    none, or no SDK is loaded) and for a user-code request the code the
    reader sent; ``time`` the host's identification time in milliseconds (0
    when none ran); the reader's ``remote`` address as text, the 404-byte
    ``template`` and the request's text (16 characters)."""

    address: int
    user: int
    finger: int
    sample: int
    time: int
    remote: str
    template: bytes
    text: str


@dataclass(frozen=True)
class Enrolment:
    """A finger enrolled on the host's scanner: the user code, the two
    templates, and the samples added to the identification database as
    (user, finger, sample) triples."""

    user: int
    template1: bytes
    template2: bytes
    samples: Tuple[Tuple[int, int, int], ...]
