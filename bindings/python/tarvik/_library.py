"""Loading the library, and the checked calls every other module makes.

``lib.Name(...)`` calls the export ``Name`` after checking each argument
against the export table: an integer outside its field's range raises
``ValueError`` before anything is sent, and ``bytes`` given for a fixed
block are copied into a buffer of the block's size (zero-padded; longer
raises ``ValueError``).
"""
import ctypes
import operator
import os
import sys
import threading

from ._exports import COMMANDS, EXPORTS

_TYPES = {
    "i32": ctypes.c_int32,
    "text": ctypes.c_char_p,
    "chars": ctypes.c_char_p,
    "bytes": ctypes.POINTER(ctypes.c_uint8),
    "u32s": ctypes.POINTER(ctypes.c_uint32),
    "i32s": ctypes.POINTER(ctypes.c_int32),
}

# The library holds one exchange at a time (one active transport, one
# reply record): every Reader, the Server and the biometrics take turns
# under this lock.
exchange_lock = threading.RLock()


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
    error reply; ``code`` is BlockAvail's result (-1, -2, -4)."""

    def __init__(self, message, code):
        super().__init__(message)
        self.code = code


class ReaderStatusError(TarvikError):
    """The reader answered with a status other than 0; ``status`` is its
    status byte."""

    def __init__(self, request, status):
        super().__init__("%s: the reader answered status %d" % (request, status))
        self.status = status


class BiometricsError(TarvikError):
    """The fingerprint SDK is missing, or the scanner work failed; ``code``
    is the export's result."""

    def __init__(self, message, code=0):
        super().__init__(message)
        self.code = code


def block(value, size, name, pad=b"\0"):
    """``value`` (bytes, or str as ASCII) as a ctypes array of ``size`` bytes,
    padded with ``pad``; ``ValueError`` when longer."""
    if isinstance(value, str):
        try:
            value = value.encode("ascii")
        except UnicodeEncodeError:
            raise ValueError("%s: only ASCII characters can be sent" % name) from None
    value = bytes(value)
    if len(value) > size:
        raise ValueError("%s: at most %d bytes, not %d" % (name, size, len(value)))
    return (ctypes.c_uint8 * size).from_buffer_copy(value.ljust(size, pad))


class _Checked:
    """One export, its arguments checked against the table."""

    def __init__(self, name, function, parameters):
        self.__name__ = name
        self._function = function
        self._parameters = parameters
        self.argtypes = function.argtypes
        self.restype = function.restype

    def __call__(self, *arguments):
        if len(arguments) != len(self._parameters):
            raise TypeError("%s takes %d arguments, not %d" % (self.__name__, len(self._parameters), len(arguments)))
        passed = []
        for (name, code, limits, size), value in zip(self._parameters, arguments):
            if code == "i32":
                value = operator.index(value)
                if limits is not None and not limits[0] <= value <= limits[1]:
                    raise ValueError("%s: %s is %d to %d, not %d" % (self.__name__, name, limits[0], limits[1], value))
            elif code == "bytes" and isinstance(value, (bytes, bytearray, memoryview)):
                value = block(value, size or len(value) or 1, "%s: %s" % (self.__name__, name))
            elif code == "text" and isinstance(value, str):
                value = value.encode()
            passed.append(value)
        return self._function(*passed)


def _load():
    name = os.environ.get("TARVIK_LIBRARY")
    if not name:
        name = "Tarvik.dll" if sys.platform == "win32" else "libtarvik.so.0"
    # __stdcall on 32-bit Windows; elsewhere the platform's one convention.
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
    library = loader(name)
    functions = {}
    for export, result, parameters in EXPORTS:
        function = getattr(library, export)
        function.restype = _TYPES[result]
        function.argtypes = [_TYPES[p[1]] for p in parameters]
        functions[export] = _Checked(export, function, parameters)
    return functions


class _Library:
    """The loaded library, loaded on first use; each export under its own
    name, with its arguments checked."""

    _functions = None

    def __getattr__(self, name):
        if _Library._functions is None:
            with exchange_lock:
                if _Library._functions is None:
                    _Library._functions = _load()
        try:
            return _Library._functions[name]
        except KeyError:
            raise AttributeError(name) from None


lib = _Library()


def reply_characters(request):
    """The characters of the longest reply to a request."""
    entry = COMMANDS.get(request)
    return entry[1] if entry else 64
