"""Python binding of Tarvik, the fingerprint-reader library.

Every export is available under its own name with its argument and result
types declared (``tarvik.lib.OpenPort(b"ttyUSB0", 19200)``); ``Reader``
wraps the request/reply exchange with time-outs and exceptions::

    import tarvik
    with tarvik.Reader.tcp("192.168.0.50", 3001, timeout=3.0) as reader:
        for event in reader.events(address=1):
            print(event)

The library is found as ``Tarvik.dll`` on Windows (a 32-bit Python for the
32-bit DLL) and ``libtarvik.so.0`` on Linux, by the system's usual search;
the environment variable ``TARVIK_LIBRARY`` names another file.
"""
import ctypes
import os
import sys
import time
from collections import namedtuple

from ._exports import EXPORTS

__version__ = "0.1.0"

_TYPES = {
    "i32": ctypes.c_int32,
    "text": ctypes.c_char_p,
    "chars": ctypes.c_char_p,
    "bytes": ctypes.POINTER(ctypes.c_uint8),
    "u32s": ctypes.POINTER(ctypes.c_uint32),
    "i32s": ctypes.POINTER(ctypes.c_int32),
}


class TarvikError(Exception):
    """Base of the binding's exceptions."""


class TransportError(TarvikError):
    """The serial port or the TCP connection failed; ``errno`` is the
    system's error number where there is one (Winsock numbers on Windows,
    11001 for a host name that could not be looked up)."""

    def __init__(self, message, errno=0):
        super().__init__(message if not errno else "%s (error %d)" % (message, errno))
        self.errno = errno


class Timeout(TarvikError):
    """No connection or no reply within the time allowed."""


class ReplyError(TarvikError):
    """The reply was a bad frame, failed its checksum, or was the reader's
    error reply; ``code`` is BlockAvail's result."""

    def __init__(self, message, code):
        super().__init__(message)
        self.code = code


def _load():
    name = os.environ.get("TARVIK_LIBRARY")
    if not name:
        name = "Tarvik.dll" if sys.platform == "win32" else "libtarvik.so.0"
    # __stdcall on 32-bit Windows; elsewhere the platform's one convention.
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
    library = loader(name)
    for export, result, arguments in EXPORTS:
        function = getattr(library, export)
        function.restype = _TYPES[result]
        function.argtypes = [_TYPES[a] for a in arguments]
    return library


class _Library:
    """The loaded library, loaded on first use."""

    _handle = None

    def __getattr__(self, name):
        if _Library._handle is None:
            _Library._handle = _load()
        return getattr(_Library._handle, name)


lib = _Library()

Event = namedtuple("Event", "address type user info extra")
NO_EVENT = 0xFF

_REPLY_ERRORS = {-1: "bad reply frame", -2: "checksum error", -4: "the reader answered with an error reply"}


def _byte():
    return ctypes.c_uint8()


class Reader:
    """A reader reached over TCP (``Reader.tcp``) or a serial line
    (``Reader.serial``). One active reader at a time: the library has one
    active transport."""

    def __init__(self, kind, index=0, reply_timeout=2.0):
        self._kind = kind
        self._index = index
        self.reply_timeout = reply_timeout

    @classmethod
    def tcp(cls, host, port, index=0, timeout=3.0, reply_timeout=2.0):
        """Connects and waits at most ``timeout`` seconds for the connection."""
        lib.CommunicationSetType(1)
        if lib.SocketClientConnect(host.encode("ascii"), port, index) != 1:
            raise TransportError("the connection to %s:%d could not be started" % (host, port))
        deadline = time.monotonic() + timeout
        while True:
            # The error first: the status query lets a failed entry go.
            error = lib.GetLastErrorCode(index)
            if error != 0:
                lib.ClientConnectionStatus(index)
                raise TransportError("cannot connect to %s:%d" % (host, port), error)
            if lib.ClientConnectionStatus(index) == 1:
                break
            if time.monotonic() > deadline:
                lib.SocketClientDisconnect(index)
                raise Timeout("no connection to %s:%d within %.1f s" % (host, port, timeout))
            time.sleep(0.001)
        lib.SetActiveClientConnection(index)
        return cls("tcp", index, reply_timeout)

    @classmethod
    def serial(cls, port, baud=19200, reply_timeout=2.0):
        lib.CommunicationSetType(0)
        if lib.OpenPort(port.encode(), baud) != 1:
            raise TransportError("cannot open the serial port %s" % port)
        return cls("serial", 0, reply_timeout)

    def close(self):
        if self._kind == "tcp":
            lib.SocketClientDisconnect(self._index)
        else:
            lib.ClosePort()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def exchange(self, request, *arguments):
        """Sends a request (an export's name or the function) and waits for
        its reply; BlockAvail's result."""
        send = getattr(lib, request) if isinstance(request, str) else request
        if send(*arguments) <= 0:
            raise TransportError("the request did not go out")
        deadline = time.monotonic() + self.reply_timeout
        while True:
            code = lib.BlockAvail()
            if code != -3:
                break
            if time.monotonic() > deadline:
                raise Timeout("no reply within %.1f s" % self.reply_timeout)
        if code in _REPLY_ERRORS:
            raise ReplyError(_REPLY_ERRORS[code], code)
        return code

    def events(self, address, delete=False, limit=None):
        """The reader's events, oldest first. Without ``delete``, at most 255
        (or ``limit``) are read in one request and stay on the reader; with
        it, every event (or ``limit``) is read and removed once read."""
        if not delete:
            asked = min(limit or 255, 255)
            self.exchange("RequestNumerousEvents", address, asked)
            a = _byte()
            block = (ctypes.c_uint8 * 2048)()
            count = lib.GetRequestNumerousEvents(ctypes.pointer(a), block)
            found = []
            for i in range(max(count, 0)):
                b = block[1 + 8 * i: 9 + 8 * i]
                found.append(Event(a.value, b[0], b[1] << 8 | b[2], tuple(b[3:7]), b[7]))
            return found
        found = []
        while limit is None or len(found) < limit:
            self.exchange("RequestEvent", address)
            a, kind, extra = _byte(), _byte(), _byte()
            info = [_byte() for _ in range(4)]
            user = ctypes.c_uint32()
            lib.GetEvent(ctypes.pointer(a), ctypes.pointer(kind), ctypes.pointer(user), *[ctypes.pointer(i) for i in info], ctypes.pointer(extra))
            if kind.value == NO_EVENT:
                break
            found.append(Event(a.value, kind.value, user.value, tuple(i.value for i in info), extra.value))
            self.exchange("DeleteLastEvent", address)
        return found

    def add_user(self, address, code, name="", identifier="0" * 20, attributes=(0, 0, 0, 0)):
        """Adds a user without fingerprints; the reader's status byte."""
        if len(identifier) != 20:
            raise ValueError("the identifier has 20 characters")
        block = (ctypes.c_uint8 * 16)(*name.encode("ascii").ljust(16)[:16])
        empty = (ctypes.c_uint8 * 404)()
        digits = (ctypes.c_uint8 * 20)(*identifier.encode("ascii"))
        self.exchange("AddUser", address, 0, code, *attributes, digits, block, empty, empty)
        status = _byte()
        lib.GetAddUser(None, ctypes.pointer(status))
        return status.value

    def image(self, address):
        """The reader's 78000-byte fingerprint image."""
        self.exchange("RequestMobileImage", address)
        picture = (ctypes.c_uint8 * 78000)()
        status, number = _byte(), ctypes.c_uint32()
        if lib.GetRequestMobileImage(None, ctypes.pointer(status), ctypes.pointer(number), None, None, picture) != 1:
            raise ReplyError("the reply was not an image", 0)
        return bytes(picture)
