"""Loading the library, the binding's exceptions, and the checked calls
every other module makes.

``lib.Name(...)`` calls the export ``Name`` after checking each argument
against the export table: an integer outside its field's range raises
``ValueError`` before anything is sent, and ``bytes`` given for a fixed
block are copied into a buffer of the block's size (zero-padded; longer
raises ``ValueError``). A template must be exactly its size.
"""
from __future__ import annotations

import ctypes
import operator
import os
import sys
import threading
from typing import Any, Callable, Dict, Optional, Sequence, Tuple, Union

from ._exports import COMMANDS, EXPORTS

_TYPES = {
    "i32": ctypes.c_int32,
    "text": ctypes.c_char_p,
    "chars": ctypes.c_char_p,
    "bytes": ctypes.POINTER(ctypes.c_uint8),
    "u32s": ctypes.POINTER(ctypes.c_uint32),
    "i32s": ctypes.POINTER(ctypes.c_int32),
}

# The serial rates OpenPort sets (the header's TARVIK_BAUD_RATES); it takes
# any other for 19200, so the binding refuses them instead.
BAUD_RATES = (110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000)

TEMPLATE_BYTES = 404          # a template of the 2040 readers
TEMPLATE3040_BYTES = 400      # a template of the 3040 readers

# The library holds one exchange at a time (one active transport, one
# reply record): every Reader, the Server and the biometrics take turns
# under this lock.
exchange_lock = threading.RLock()


class TarvikError(Exception):
    """Base of the binding's exceptions."""


class LibraryNotFound(TarvikError, OSError):
    """The library could not be loaded, or lacks an export the binding
    declares (an older library)."""


class TransportError(TarvikError):
    """The serial port or the TCP connection failed; ``errno`` is the
    system's error number where there is one (Winsock numbers on Windows,
    11001 for a host name that could not be looked up), 0 where there is
    none (the reader closed the connection)."""

    def __init__(self, message: str, errno: int = 0) -> None:
        super().__init__(message if not errno else "%s: %s (error %d)" % (message, error_text(errno), errno))
        self.errno = errno


class Timeout(TarvikError):
    """No connection or no reply within the time allowed."""


class DeleteUnconfirmed(Timeout):
    """A download's delete went out and its reply was lost or damaged, so
    whether the reader deleted the page is unknown. The page's ``count``
    events were handed out; if the reader did not delete them, the next
    download hands them out again. The delete is never sent again."""

    def __init__(self, message: str, count: int) -> None:
        super().__init__(message)
        self.count = count


class ReplyError(TarvikError):
    """The reply was a bad frame (``code`` -1), failed its checksum (-2), was
    the reader's error reply (-4, the reader's own error code in
    ``reader_error``), or was a reply code that could not be read (the code
    itself)."""

    def __init__(self, message: str, code: int, reader_error: Optional[int] = None) -> None:
        super().__init__(message)
        self.code = code
        self.reader_error = reader_error


class LateReply(ReplyError):
    """A late reply to an earlier request came while the reply to this one
    was awaited, so this one's reply may be read wrongly (it may have been
    read in the wrong layout, or be itself a late one); ``code`` is the late
    reply's code. Asking again after the link has settled is safe, and
    reads do so up to ``Reader.retries`` times."""


class Unsupported(ReplyError):
    """The reader answered in a layout that shows it does not do what was
    asked: a reader that keeps no images asked for one, a mobile reader
    asked for its log status."""


class ReaderStatusError(TarvikError):
    """The reader answered with a status other than 0; ``status`` is its
    status byte."""

    def __init__(self, request: str, status: int) -> None:
        super().__init__("%s: the reader answered status %d" % (request, status))
        self.status = status


class BiometricsError(TarvikError):
    """The fingerprint SDK is missing, or the scanner work failed; ``code``
    is the export's result."""

    def __init__(self, message: str, code: int = 0) -> None:
        super().__init__(message)
        self.code = code


def error_text(errno: int) -> str:
    """The system's words for an error number (Winsock's on Windows)."""
    if errno == 11001:
        return "host not found"
    if errno == 11002:
        return "the name server did not answer; try again"
    if sys.platform == "win32":
        return ctypes.FormatError(errno).strip().rstrip(".") or "system error"
    return os.strerror(errno)


def clear_system_error() -> None:
    if sys.platform == "win32":
        ctypes.set_last_error(0)
    else:
        ctypes.set_errno(0)


def system_error() -> int:
    """The system error the last library call of this thread left."""
    if sys.platform == "win32":
        return int(ctypes.get_last_error())
    return int(ctypes.get_errno())


Bytes = Union[bytes, bytearray, memoryview]


def _as_bytes(value: Union[str, Bytes], name: str, encoding: str = "ascii") -> bytes:
    if isinstance(value, str):
        try:
            return value.encode(encoding)
        except UnicodeEncodeError:
            raise ValueError("%s: only %s characters can be sent, not %r" % (name, encoding.upper(), value)) from None
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise TypeError("%s: text or bytes, not %s" % (name, type(value).__name__))
    return bytes(value)


def block(value: Union[str, Bytes], size: int, name: str, pad: bytes = b"\0", exact: bool = False) -> Any:
    """``value`` (bytes, or str as ASCII) as a ctypes array of ``size`` bytes,
    padded with ``pad``; ``ValueError`` when longer (or, ``exact``, of any
    other length)."""
    value = _as_bytes(value, name)
    if exact and len(value) != size:
        raise ValueError("%s: exactly %d bytes, not %d" % (name, size, len(value)))
    if len(value) > size:
        raise ValueError("%s: at most %d bytes, not %d" % (name, size, len(value)))
    return (ctypes.c_uint8 * size).from_buffer_copy(value.ljust(size, pad))


def text_block(value: Union[str, Bytes], size: int, name: str, raw: bool = False, offer_raw: bool = False) -> Any:
    """A text block for the reader (a name, a display text, a banner):
    printable ASCII, at most ``size`` characters, padded with spaces. The
    readers show ASCII codes, so anything else would show as something
    other than what was written; ``raw`` sends the bytes as they are (a str
    then as ISO 8859-1, one byte a character), for readers with a character
    set of their own."""
    data = _as_bytes(value, name, "latin-1" if raw else "ascii")
    if not raw:
        for c in data:
            if not 0x20 <= c <= 0x7E:
                raise ValueError("%s: only printable ASCII reaches the reader as written; byte %02X is not%s"
                                 % (name, c, " (raw=True sends the bytes as they are)" if offer_raw else ""))
    return block(data, size, name, b" ")


def template(value: Bytes, name: str, size: int = TEMPLATE_BYTES) -> Any:
    """A template as the reader stores it: exactly ``size`` bytes."""
    if isinstance(value, str):
        raise TypeError("%s: a template is bytes, not text" % name)
    return block(value, size, name, exact=True)


class _Checked:
    """One export, its arguments checked against the table."""

    def __init__(self, name: str, function: Any, parameters: Sequence[Tuple[Any, ...]]) -> None:
        self.__name__ = name
        self._function = function
        self._parameters = parameters
        self.argtypes = function.argtypes
        self.restype = function.restype

    def __call__(self, *arguments: Any) -> Any:
        if len(arguments) != len(self._parameters):
            raise TypeError("%s takes %d arguments, not %d" % (self.__name__, len(self._parameters), len(arguments)))
        passed = []
        for (name, code, limits, size), value in zip(self._parameters, arguments):
            if code == "i32":
                value = operator.index(value)
                if limits is not None and not limits[0] <= value <= limits[1]:
                    raise ValueError("%s: %s is %d to %d, not %d" % (self.__name__, name, limits[0], limits[1], value))
            elif code == "bytes" and isinstance(value, (bytes, bytearray, memoryview, str)):
                # A template shorter than its block would be stored padded,
                # as another finger: only a whole one goes.
                label = "%s: %s" % (self.__name__, name)
                value = block(value, size or len(value) or 1, label, exact=bool(size) and name.startswith("template"))
            elif code == "text" and isinstance(value, str):
                value = value.encode()
            passed.append(value)
        return self._function(*passed)


def _load() -> Dict[str, _Checked]:
    name = os.environ.get("TARVIK_LIBRARY")
    if not name:
        name = "Tarvik.dll" if sys.platform == "win32" else "libtarvik.so.0"
    try:
        # __stdcall on 32-bit Windows; elsewhere the platform's one convention.
        if sys.platform == "win32":
            library = ctypes.WinDLL(name, use_last_error=True)
        else:
            library = ctypes.CDLL(name, use_errno=True)
    except OSError as failure:
        raise LibraryNotFound("the Tarvik library %s cannot be loaded (%s); TARVIK_LIBRARY names another file"
                              % (name, failure)) from None
    functions = {}
    for export, result, parameters in EXPORTS:
        try:
            function = getattr(library, export)
        except AttributeError:
            raise LibraryNotFound("the Tarvik library %s has no export %s: an older library than this binding"
                                  % (name, export)) from None
        function.restype = _TYPES[result]
        function.argtypes = [_TYPES[p[1]] for p in parameters]
        functions[export] = _Checked(export, function, parameters)
    return functions


class _Library:
    """The loaded library, loaded on first use (``LibraryNotFound`` there
    when it cannot be); each export under its own name, with its arguments
    checked."""

    _functions: Optional[Dict[str, _Checked]] = None

    def __getattr__(self, name: str) -> Callable[..., Any]:
        if _Library._functions is None:
            with exchange_lock:
                if _Library._functions is None:
                    _Library._functions = _load()
        try:
            return _Library._functions[name]
        except KeyError:
            raise AttributeError(name) from None


lib: Any = _Library()


def reply_characters(request: str) -> int:
    """The characters of the longest reply to a request."""
    entry = COMMANDS.get(request)
    return entry[1] if entry else 64
