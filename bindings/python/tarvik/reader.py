"""A reader reached over TCP or a serial line, and its requests."""
import contextlib
import ctypes
import datetime
import time

from ._library import (ReaderStatusError, ReplyError, Timeout, TransportError, block, exchange_lock, lib,
                       reply_characters)
from .records import Event, Firmware, LogStatus, Pattern, ReaderStatus, User

NO_EVENT = 0xFF          # the event type of "no event"
PAGE = 255               # the most events one numerous-events request brings
TEMPLATE_BYTES = 404
IDENTIFIER_DIGITS = "0123456789ABCDEF"

_REPLY_ERRORS = {-1: "bad reply frame", -2: "checksum error", -4: "the reader answered with an error reply"}
_BITS_PER_CHARACTER = 10  # 8N1: start, eight data bits, stop


def _byte():
    return ctypes.c_uint8()


def _ref(value):
    return ctypes.byref(value)


def bcd(value):
    """0 to 99 as two BCD digits in one byte (42 -> 0x42)."""
    return (value // 10) << 4 | value % 10


def identifier_text(identifier):
    """The identifier as the reader takes it: 20 hexadecimal digits (lower
    case is taken as upper case); ``ValueError`` for anything else."""
    text = identifier.upper() if isinstance(identifier, str) else bytes(identifier).decode("ascii", "replace").upper()
    if len(text) != 20 or any(c not in IDENTIFIER_DIGITS for c in text):
        raise ValueError("the identifier is 20 hexadecimal digits, not %r" % (identifier,))
    return text.encode("ascii")


class Reader:
    """One reader, reached over TCP (``Reader.tcp``) or a serial line
    (``Reader.serial``).

    Each object has its own connection: every exchange first makes the
    object's transport (and, over TCP, its connection) the library's active
    one. The library holds one exchange at a time, so exchanges of several
    readers, and of several threads, take turns. Every method raises
    ``ValueError`` for an argument outside its field's range before anything
    is sent, ``Timeout`` when no reply came, ``ReplyError`` for a bad or an
    error reply and ``ReaderStatusError`` when the reader refused.
    """

    _serial = None          # the one serial Reader: the library has one port
    _tcp_entries = set()    # connection entries held by open TCP Readers
    ENTRIES = 1024

    def __init__(self, kind, index=0, reply_timeout=2.0, baud=0, retries=0):
        self._kind = kind
        self._index = index
        self._baud = baud
        self._open = True
        self.reply_timeout = reply_timeout
        self.retries = retries

    # ---- opening and closing -------------------------------------------

    @classmethod
    def tcp(cls, host, port, index=None, timeout=3.0, reply_timeout=2.0, retries=0):
        """Connects to a reader at ``host:port`` and waits at most ``timeout``
        seconds for the connection. ``index`` picks the library's connection
        entry (0 to 1023); left out, the first one no other Reader holds."""
        with exchange_lock:
            if index is None:
                index = next((i for i in range(cls.ENTRIES) if i not in cls._tcp_entries), None)
                if index is None:
                    raise TransportError("every connection entry is in use")
            elif index in cls._tcp_entries:
                raise TransportError("connection entry %d belongs to another Reader" % index)
            if lib.SocketClientConnect(host.encode("ascii"), port, index) != 1:
                raise TransportError("the connection to %s:%d could not be started" % (host, port))
            cls._tcp_entries.add(index)
        try:
            deadline = time.monotonic() + timeout
            while True:
                with exchange_lock:
                    # The error first: the status query lets a failed entry go.
                    error = lib.GetLastErrorCode(index)
                    if error != 0:
                        lib.ClientConnectionStatus(index)
                        raise TransportError("cannot connect to %s:%d" % (host, port), error)
                    if lib.ClientConnectionStatus(index) == 1:
                        break
                if time.monotonic() > deadline:
                    raise Timeout("no connection to %s:%d within %.1f s" % (host, port, timeout))
                time.sleep(0.001)
        except BaseException:
            with exchange_lock:
                lib.SocketClientDisconnect(index)
                cls._tcp_entries.discard(index)
            raise
        return cls("tcp", index, reply_timeout, retries=retries)

    @classmethod
    def serial(cls, port, baud=19200, reply_timeout=2.0, retries=0):
        """Opens the serial port (8N1) at ``baud``. The library drives one
        serial port: a second serial Reader is refused while one is open.
        Time-outs grow with the reply's length at slow baud rates."""
        with exchange_lock:
            if cls._serial is not None:
                raise TransportError("the library drives one serial port, and it is open")
            if lib.OpenPort(port.encode(), baud) != 1:
                raise TransportError("cannot open the serial port %s" % port)
            reader = cls("serial", 0, reply_timeout, baud=baud, retries=retries)
            cls._serial = reader
        return reader

    def close(self):
        """Closes the connection or the port; a closed Reader refuses
        exchanges."""
        with exchange_lock:
            if not self._open:
                return
            self._open = False
            if self._kind == "tcp":
                lib.SocketClientDisconnect(self._index)
                Reader._tcp_entries.discard(self._index)
            else:
                lib.ClosePort()
                Reader._serial = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- exchanges ------------------------------------------------------

    @contextlib.contextmanager
    def turn(self):
        """Holds the library for this reader: its transport is the active
        one until the block ends. For your own ``exchange`` and getter
        calls, which must read the reply before another exchange runs::

            with reader.turn():
                reader.exchange("RequestFirmwareVersion", 1)
                tarvik.lib.GetFirmwareVersion(...)
        """
        with exchange_lock:
            if not self._open:
                raise TransportError("the reader is closed")
            lib.CommunicationSetType(1 if self._kind == "tcp" else 0)
            if self._kind == "tcp" and lib.SetActiveClientConnection(self._index) != 1:
                raise TransportError("connection entry %d is not connected" % self._index)
            yield self

    def reply_time(self, request):
        """The seconds a reply to ``request`` is waited for: the reply
        time-out, plus on a serial line the time its longest reply takes at
        the baud rate."""
        extra = 0.0
        if self._kind == "serial" and self._baud > 0:
            extra = reply_characters(request) * _BITS_PER_CHARACTER / self._baud
        return self.reply_timeout + extra

    def exchange(self, request, *arguments):
        """Sends a request (an export's name) and waits for its reply:
        BlockAvail's result, the reply's command code. Read the reply's
        getter inside the same ``turn()``."""
        with self.turn():
            return self._send_and_wait(request, arguments)

    def _send_and_wait(self, request, arguments):
        """The exchange itself, inside a turn. A late reply to an earlier
        request is the library's to drop: a request does that whenever the
        last exchange did not end with a reply taken. BlockAvail itself
        waits (at most 16 ms) for bytes, so the loop needs no sleep."""
        if getattr(lib, request)(*arguments) <= 0:
            raise TransportError("%s did not go out" % request)
        deadline = time.monotonic() + self.reply_time(request)
        while True:
            code = lib.BlockAvail()
            if code != -3:
                break
            if time.monotonic() > deadline:
                raise Timeout("%s: no reply within %.1f s" % (request, self.reply_time(request)))
        if code in _REPLY_ERRORS:
            raise ReplyError("%s: %s" % (request, _REPLY_ERRORS[code]), code)
        return code

    def _read(self, request, arguments, getter, *outputs, repeat=True):
        """One exchange and its getter, retried ``retries`` times when the
        reply was lost and ``repeat`` says the request may be repeated."""
        attempts = 1 + (self.retries if repeat else 0)
        for attempt in range(attempts):
            try:
                with self.turn():
                    self._send_and_wait(request, arguments)
                    return getattr(lib, getter)(*outputs)
            except (Timeout, ReplyError):
                if attempt + 1 == attempts:
                    raise

    def _status(self, request, *arguments, getter=None, repeat=False):
        """A status-only request: raises ``ReaderStatusError`` unless the
        reader answered 0."""
        status = _byte()
        self._read(request, arguments, getter or "Get" + request, None, _ref(status), repeat=repeat)
        if status.value != 0:
            raise ReaderStatusError(request, status.value)

    # ---- the reader itself ----------------------------------------------

    def firmware(self, address):
        """The firmware version (``Firmware``)."""
        a, status, high, low = _byte(), _byte(), _byte(), _byte()
        self._read("RequestFirmwareVersion", (address,), "GetFirmwareVersion", _ref(a), _ref(status), _ref(high),
                   _ref(low))
        return Firmware(high.value, low.value, "%d.%02X" % (high.value, low.value))

    def status(self, address):
        """The reader-status reply (``ReaderStatus``)."""
        a, status = _byte(), _byte()
        data = (ctypes.c_uint8 * 2048)()
        self._read("RequestReaderStatus", (address,), "GetRequestReaderStatus", _ref(a), _ref(status), data)
        return ReaderStatus(a.value, status.value, bytes(data[:3]))

    def set_clock(self, address, when=None, binary=False):
        """Sets the reader's clock to ``when`` (a datetime; now when left out).
        It travels as hour, minute, second, day, month and the year's last
        two digits, each as two BCD digits (``binary``: as plain numbers).
        The protocol has no request that reads the clock back."""
        when = when or datetime.datetime.now()
        if not 2000 <= when.year <= 2099:
            raise ValueError("the reader's clock holds the years 2000 to 2099, not %d" % when.year)
        fields = (when.hour, when.minute, when.second, when.day, when.month, when.year % 100)
        self._status("SetDateTime", address, *(v if binary else bcd(v) for v in fields))

    def lock(self, address):
        """Locks the reader."""
        self._status("LockReader", address)

    def unlock(self, address):
        """Unlocks the reader."""
        self._status("UnLockReader", address)

    def free(self, address):
        """Frees the reader (request 22)."""
        self._status("FreeReader", address)

    def relay(self, address, seconds=None, second=False):
        """Works the first (or ``second``) relay; for ``seconds`` (0 to 255)
        when given."""
        if seconds is None:
            self._status("ActiveSecondRelay" if second else "ActiveFirstRelay", address)
        else:
            self._status("ActiveSecondRelayWithTimer" if second else "ActiveFirstRelayWithTimer", address, seconds)

    def buzzer(self, address, amount):
        """Sounds the buzzer ``amount`` (0 to 255) times."""
        self._status("ActiveBuzzerWithAmount", address, amount)

    def display(self, address, text, final_byte=0):
        """Shows ``text`` (ASCII, at most 32 characters, padded with spaces)
        on the reader's display."""
        self._status("SendMessageToDisplay", address, block(text, 32, "display text", b" "), final_byte)

    def banner(self, address, text):
        """Sets the banner (ASCII, at most 64 characters, padded with
        spaces)."""
        self._status("SetBanner", address, block(text, 64, "banner", b" "))

    def reboot(self, address):
        """Restarts the reader."""
        self._status("EquipmentReboot", address)

    # ---- configuration ----------------------------------------------------

    def config(self, address):
        """Configuration bytes 1 to 25 (the reply carries no byte 0)."""
        a = _byte()
        values = [_byte() for _ in range(25)]
        self._read("RequestReaderConfig", (address,), "GetRequestReaderConfig", _ref(a), *map(_ref, values))
        return bytes(v.value for v in values)

    def set_config(self, address, config, byte0=0):
        """Writes configuration bytes 1 to 25 (``config``, 25 bytes, as
        ``config()`` hands them out) with byte 0 ``byte0``."""
        config = bytes(config)
        if len(config) != 25:
            raise ValueError("the configuration is 25 bytes (1 to 25), not %d" % len(config))
        self._status("SetReaderConfig", address, byte0, *config)

    def parameter(self, address, number):
        """One reader parameter (``number`` 0 to 255): its 16-bit value."""
        a, status, value = _byte(), _byte(), ctypes.c_uint32()
        self._read("RequestReaderParameter", (address, number), "GetRequestReaderParameter", _ref(a), _ref(status),
                   _ref(value))
        if status.value != 0:
            raise ReaderStatusError("RequestReaderParameter", status.value)
        return value.value

    def set_parameter(self, address, number, value):
        """Sets reader parameter ``number`` (0 to 255) to ``value`` (0 to 255)."""
        self._status("SetReaderParameter", address, number, value)

    def parameters(self, address):
        """The seven 16-bit reader parameters."""
        a = _byte()
        values = [ctypes.c_uint32() for _ in range(7)]
        self._read("RequestReaderParameters", (address,), "GetRequestReaderParameters", _ref(a), *map(_ref, values))
        return tuple(v.value for v in values)

    # ---- events -----------------------------------------------------------

    def log_status(self, address):
        """The event memory's status (``LogStatus``)."""
        a, first, second = _byte(), ctypes.c_uint32(), ctypes.c_uint32()
        if self._read("RequestLogStatus", (address,), "GetLogStatus", _ref(a), _ref(first), _ref(second)) != 1:
            raise ReplyError("RequestLogStatus: the reply was not a log status (a mobile reader?)", -1)
        return LogStatus(a.value, first.value, second.value)

    def clear_events(self, address):
        """Deletes every event on the reader."""
        self._status("DeleteAllEvents", address)

    def _page(self, address, asked):
        a = _byte()
        data = (ctypes.c_uint8 * 2048)()
        count = self._read("RequestNumerousEvents", (address, asked), "GetRequestNumerousEvents", _ref(a), data)
        page = []
        for i in range(max(0, min(count, asked, 255))):
            b = data[1 + 8 * i: 9 + 8 * i]
            if b[0] == NO_EVENT:
                break
            page.append(Event(a.value, b[0], b[1] << 8 | b[2], tuple(b[3:7]), b[7]))
        return page

    def events(self, address, delete=False, limit=None):
        """The reader's events, oldest first, as an iterator of ``Event``.

        Without ``delete`` the events stay on the reader and at most one page
        (255, or ``limit``) is read. With ``delete`` every event (or
        ``limit``) is read page by page, and a page is deleted from the reader
        only when it has been handed out whole and the next event is asked
        for (or the iteration ends): exactly the events handed out are
        deleted. An exception or a ``break`` deletes nothing of the page under
        way, so no event is lost; those events come again next time. A read
        whose reply was lost is repeated (``retries``); a delete never is: when
        its reply is lost, ``Timeout`` is raised and, if the delete did not
        happen, the next download hands out that page again.
        """
        if limit is not None and limit < 0:
            raise ValueError("limit is not negative")
        if not delete:
            yield from self._page(address, min(PAGE, PAGE if limit is None else limit))
            return
        handed = 0
        while limit is None or handed < limit:
            asked = PAGE if limit is None else min(PAGE, limit - handed)
            if asked == 0:
                return
            page = self._page(address, asked)
            if not page:
                return
            for event in page:
                yield event
            handed += len(page)
            self._status("DeleteNumerousEvents", address, len(page))

    # ---- users, templates and cards -------------------------------------

    def add_user(self, address, code, name="", identifier="0" * 20, attributes=(0, 0, 0, 0), templates=None):
        """Adds (or replaces) a user: ``code`` 0 to 65535, ``name`` ASCII of at
        most 16 characters (padded with spaces), ``identifier`` 20
        hexadecimal digits, four attribute bytes, and optionally the two
        404-byte ``templates`` of a finger."""
        if len(attributes) != 4:
            raise ValueError("a user has four attribute bytes")
        mode = 0 if templates is None else 1
        first, second = (b"", b"") if templates is None else templates
        self._status("AddUser", address, mode, code, *attributes, identifier_text(identifier),
                     block(name, 16, "name", b" "), block(first, TEMPLATE_BYTES, "template 1"),
                     block(second, TEMPLATE_BYTES, "template 2"))

    def user(self, address, code):
        """The user ``code`` (``User``), or None when the reader has none."""
        a, status, got = _byte(), _byte(), ctypes.c_uint32()
        attributes = [_byte() for _ in range(4)]
        field, name = (ctypes.c_uint8 * 20)(), (ctypes.c_uint8 * 16)()
        self._read("ReadDataUser", (address, code), "GetReadDataUser", _ref(a), _ref(status), _ref(got),
                   *map(_ref, attributes), field, name)
        if status.value == 1:
            return None
        if status.value != 0:
            raise ReaderStatusError("ReadDataUser", status.value)
        identifier = "".join(chr(48 + c) if c < 10 else chr(c) for c in field)
        return User(got.value, tuple(x.value for x in attributes), identifier,
                    bytes(name).decode("latin-1"))

    def users(self, address, first=0, last=65535):
        """The users with codes ``first`` to ``last``, one request each, as an
        iterator of ``User``."""
        if not 0 <= first <= last <= 65535:
            raise ValueError("user codes are 0 to 65535, first before last")
        for code in range(first, last + 1):
            found = self.user(address, code)
            if found is not None:
                yield found

    def delete_user(self, address, code, selector=0):
        """Deletes the user ``code`` (``selector`` 0 to 255 as the reader
        defines it)."""
        self._status("DeleteUser", address, selector, code)

    def template(self, address, code):
        """The two templates of user ``code`` (``Pattern``)."""
        a, status, extra, got = _byte(), _byte(), _byte(), ctypes.c_uint32()
        header, trailer = (ctypes.c_uint8 * 22)(), (ctypes.c_uint8 * 8)()
        one, two = (ctypes.c_uint8 * TEMPLATE_BYTES)(), (ctypes.c_uint8 * TEMPLATE_BYTES)()
        self._read("RequestPattern", (address, code), "GetRequestPattern", _ref(a), _ref(status), _ref(extra),
                   _ref(got), header, one, two, trailer)
        if status.value != 0:
            raise ReaderStatusError("RequestPattern", status.value)
        return Pattern(got.value, bytes(one), bytes(two))

    def record_template(self, address, code, template1, template2):
        """Stores two 404-byte templates under user ``code`` (0 to 99999)."""
        self._status("RecordPattern", address, code, block(template1, TEMPLATE_BYTES, "template 1"),
                     block(template2, TEMPLATE_BYTES, "template 2"))

    def add_card(self, address, number, kind=0):
        """Adds card ``number`` (0 to 65535) of ``kind`` (0 to 255)."""
        self._status("AddCard", address, number, kind)

    def delete_card(self, address, number):
        """Deletes card ``number``."""
        self._status("DeleteCard", address, number)

    # ---- mobile readers ---------------------------------------------------

    def image(self, address):
        """The mobile reader's 78000-byte fingerprint image, as bytes."""
        picture = (ctypes.c_uint8 * 78000)()
        status, number = _byte(), ctypes.c_uint32()
        if self._read("RequestMobileImage", (address,), "GetRequestMobileImage", None, _ref(status), _ref(number),
                      None, None, picture) != 1:
            raise ReplyError("RequestMobileImage: the reply was not an image", -1)
        return bytes(picture)
