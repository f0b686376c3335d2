"""Python binding of Tarvik, the fingerprint-reader library.

``Reader`` talks to one reader over TCP or a serial line; ``Server``
receives the identification requests readers push; ``biometrics`` is the
host's scanner and identification database::

    import tarvik
    with tarvik.Reader.tcp("192.168.0.50", 3001) as reader:
        print(reader.firmware(1).text)
        for event in reader.events(1, delete=True):
            print(event)

Every export is also available under its own name, its arguments checked
against the export table (``tarvik.lib.OpenPort(b"ttyUSB0", 19200)``).

The library is found as ``Tarvik.dll`` on Windows (a 32-bit Python for the
32-bit DLL) and ``libtarvik.so.0`` on Linux, by the system's usual search;
the environment variable ``TARVIK_LIBRARY`` names another file. It is
loaded at the first call that needs it, which raises ``LibraryNotFound``
(a ``TarvikError``) when it cannot be.
"""
from ._exports import COMMANDS, EXPORTS
from ._library import (BAUD_RATES, BiometricsError, DeleteUnconfirmed, LateReply, LibraryNotFound, ReaderStatusError,
                       ReplyError, TarvikError, Timeout, TransportError, Unsupported, exchange_lock, lib)
from .biometrics import Biometrics, biometrics
from .reader import NO_EVENT, Reader
from .records import Enrolment, Event, Firmware, LogStatus, MatchRequest, Pattern, ReaderStatus, User
from .server import Server

__version__ = "0.1.0"

__all__ = ["BAUD_RATES", "COMMANDS", "EXPORTS", "NO_EVENT", "Biometrics", "BiometricsError", "DeleteUnconfirmed",
           "Enrolment", "Event", "Firmware", "LateReply", "LibraryNotFound", "LogStatus", "MatchRequest", "Pattern",
           "Reader", "ReaderStatus", "ReaderStatusError", "ReplyError", "Server", "TarvikError", "Timeout",
           "TransportError", "Unsupported", "User", "biometrics", "exchange_lock", "lib"]
