"""A reader reached over TCP or a serial line, and its requests.

Every request goes through one exchange, which follows the rules the tool
and the other bindings follow:

- A request's reply is the one BlockAvail gives the request's own answer
  code for (``COMMANDS[name][2]``), or the reader's error reply. Any other
  code is a late reply of an earlier request: it is passed over and the
  wait goes on until the reply time runs out. One of the request's mode
  codes (``COMMANDS[name][3]``) fails the exchange instead, as that late
  reply may have taken the request's layout (``LateReply``).
- A getter that hands out nothing fails the exchange: its outputs are
  filled with sentinels first, so that a write shows.
- A time-out, a bad frame, a checksum error, a getter that handed out
  nothing or a late reply passed over leaves the link unsettled: before the
  next request the link is read, and what comes dropped, until it has been
  quiet for one reply time-out.
- A time-out is settled at once, and that settle may still end the
  exchange: when the request went out on a settled link and nothing of
  another code has come since, a frame of its answer code is its own reply,
  late (nothing else was asked since). It is taken as the reply (getter and
  all), and the link counts as settled. Anything else that comes first
  leaves the time-out standing. So a reader slower than the time-out is
  still served, at its own pace, and a delete answered so is confirmed.
- Reads are sent again after such a failure, up to ``retries`` times, each
  time on a settled link; writes and deletes are never sent again.
"""
from __future__ import annotations

import contextlib
import ctypes
import datetime
import operator
import os
import time
import weakref
from typing import Any, Callable, Dict, Iterator, List, Optional, Sequence, Tuple, TypeVar, Union, cast

from ._exports import COMMANDS
from ._library import (BAUD_RATES, TEMPLATE_BYTES, DeleteUnconfirmed, LateReply, ReaderStatusError, ReplyError,
                       Timeout, TransportError, Unsupported, clear_system_error, exchange_lock, lib, reply_characters,
                       system_error, template, text_block)
from .records import Event, Firmware, LogStatus, Pattern, ReaderStatus, User

NO_EVENT = 0xFF          # the event type of "no event"
PAGE = 255               # the most events one numerous-events request brings
IDENTIFIER_DIGITS = "0123456789ABCDEF"

_REPLY_ERRORS = {-1: "bad reply frame", -2: "checksum error"}
_NOTHING_YET = -3
_ERROR_REPLY = -4
_BITS_PER_CHARACTER = 10  # 8N1: start, eight data bits, stop
_UNWRITTEN = 0xFF         # what outputs hold before a getter writes them
_LOOK_EVERY = 0.05        # seconds between looks at a TCP connection while waiting
# BlockAvail waits about 2 ms for bytes: one that returns sooner with
# nothing new has a link that failed, and the wait pauses instead of spinning.
_AT_ONCE = 0.001
_PAUSE = 0.002
_SETTLE_AT_MOST = 30      # reply time-outs a settling link may keep talking
_IMAGE_REPLY_CHARACTERS = 156032
_LOG_STATUS_REPLY_CHARACTERS = 18

Bytes = Union[bytes, bytearray, memoryview]
T = TypeVar("T")


def _byte(value: int = _UNWRITTEN) -> ctypes.c_uint8:
    return ctypes.c_uint8(value)


def _word() -> ctypes.c_uint32:
    return ctypes.c_uint32(0xFFFFFFFF)


def _ref(value: Any) -> Any:
    return ctypes.byref(value)


def bcd(value: int) -> int:
    """0 to 99 as two BCD digits in one byte (42 -> 0x42)."""
    return (value // 10) << 4 | value % 10


def identifier_text(identifier: Union[str, Bytes]) -> bytes:
    """The identifier as the reader takes it: 20 hexadecimal digits (lower
    case is taken as upper case); ``ValueError`` for anything else."""
    if isinstance(identifier, str):
        text = identifier.upper()
    elif isinstance(identifier, (bytes, bytearray, memoryview)):
        text = bytes(identifier).decode("ascii", "replace").upper()
    else:
        raise TypeError("the identifier is text, not %s" % type(identifier).__name__)
    if len(text) != 20 or any(c not in IDENTIFIER_DIGITS for c in text):
        raise ValueError("the identifier is 20 hexadecimal digits, not %r" % (identifier,))
    return text.encode("ascii")


def _in_range(value: Any, lowest: int, highest: int, name: str) -> int:
    number = operator.index(value)
    if not lowest <= number <= highest:
        raise ValueError("%s is %d to %d, not %d" % (name, lowest, highest, number))
    return number


def _seconds(value: Any, name: str) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError("%s is a number of seconds, not %r" % (name, value))
    if not value > 0:
        raise ValueError("%s is more than 0 seconds, not %r" % (name, value))
    return float(value)


def _host_name(host: Any) -> bytes:
    """A host name as the library looks it up: ASCII, or an international
    name in its ASCII (IDNA) form."""
    if not isinstance(host, str):
        raise TypeError("the host is a name or a dotted address, not %s" % type(host).__name__)
    if not host or "\0" in host:
        raise ValueError("%r is no host name" % host)
    try:
        return host.encode("ascii")
    except UnicodeEncodeError:
        try:
            return host.encode("idna")
        except UnicodeError:
            raise ValueError("%r is no host name that can be looked up" % host) from None


class _Link:
    """What a Reader holds of the library: its transport and the state of
    its exchanges. The Reader's finalizer holds this, never the Reader."""

    __slots__ = ("kind", "index", "where", "baud", "open", "settled", "settled_since_open", "lost")

    def __init__(self, kind: str, index: int, where: str, baud: int = 0) -> None:
        self.kind = kind
        self.index = index
        self.where = where
        self.baud = baud
        self.open = True
        # Plain reads right after opening do not wait for the link to fall
        # quiet; a download that deletes does (a reply to another process's
        # request may still be on its way).
        self.settled = True
        self.settled_since_open = False
        self.lost: Optional[Tuple[str, int]] = None  # a connection's loss: message and error number


class _Held:
    """The library's transports that open Readers hold."""

    def __init__(self) -> None:
        self.serial: Optional[_Link] = None
        self.tcp: Dict[int, _Link] = {}


_held = _Held()


def _release(link: _Link, held: _Held, library: Any, lock: Any) -> None:
    """Closes a Reader's port or connection: from ``close()``, or when the
    Reader goes without one. Everything it uses comes as arguments."""
    with lock:
        if not link.open:
            return
        link.open = False
        if link.kind == "tcp":
            library.SocketClientDisconnect(link.index)
            if held.tcp.get(link.index) is link:
                del held.tcp[link.index]
        else:
            library.ClosePort()
            if held.serial is link:
                held.serial = None


def _refusal(request: str) -> "ReplyError":
    """The reader's error reply to ``request``: "{AAFF" EE "CC}", the
    reader's error code its one payload byte."""
    frame = lib.GetRecvBf()
    try:
        error: Optional[int] = int(frame[5:7], 16)
    except ValueError:
        error = None
    return ReplyError("%s: the reader answered with an error reply, error code %s (the reader's own)"
                      % (request, "?" if error is None else "%02X" % error), _ERROR_REPLY, error)


class Reader:
    """One reader, reached over TCP (``Reader.tcp``) or a serial line
    (``Reader.serial``).

    Each object has its own connection: every exchange first makes the
    object's transport (and, over TCP, its connection) the library's active
    one. The library holds one exchange at a time, so exchanges of several
    readers, and of several threads, take turns. Every method raises
    ``TypeError`` or ``ValueError`` for a wrong argument before anything is
    sent, ``Timeout`` when no reply came, ``ReplyError`` for a bad or an
    error reply (``LateReply`` when a late reply of an earlier request got in
    the way, ``Unsupported`` when the reader does not do what was asked),
    ``ReaderStatusError`` when the reader refused and ``TransportError`` when
    the port or the connection failed (a lost connection as soon as the
    library sees it).

    ``reply_timeout`` is the wait for a reply in seconds (on a serial line
    the time the longest reply takes at the baud rate is added), and the
    quiet a link must keep before a request goes out after a failed one. A
    reply that misses its time-out is still taken while the link falls
    quiet after it, when nothing else came first: a reader whose replies
    take up to about twice the time-out is served, at its own pace.
    ``retries`` is how often a read is sent again after a failure other than
    the reader's error reply; writes and deletes are never sent again.

    A Reader dropped without ``close()`` closes its port or connection when
    it goes.
    """

    ENTRIES = 1024

    def __init__(self, link: _Link, reply_timeout: float = 2.0, retries: int = 0) -> None:
        """Made by ``Reader.tcp`` and ``Reader.serial``."""
        self._link = link
        self.reply_timeout = reply_timeout
        self.retries = retries
        self._close = weakref.finalize(self, _release, link, _held, lib, exchange_lock)
        # At exit the system closes what is left; a thread still in an
        # exchange then must not hold the exit up.
        self._close.atexit = False

    @property
    def reply_timeout(self) -> float:
        return self._reply_timeout

    @reply_timeout.setter
    def reply_timeout(self, seconds: float) -> None:
        self._reply_timeout = _seconds(seconds, "reply_timeout")

    @property
    def retries(self) -> int:
        return self._retries

    @retries.setter
    def retries(self, count: int) -> None:
        self._retries = _in_range(count, 0, 1000, "retries")

    def __repr__(self) -> str:
        state = "open" if self._link.open else "closed"
        if self._link.kind == "tcp":
            return "<Reader tcp %s, entry %d, %s>" % (self._link.where, self._link.index, state)
        return "<Reader serial %s at %d baud, %s>" % (self._link.where, self._link.baud, state)

    # ---- opening and closing -------------------------------------------

    @classmethod
    def tcp(cls, host: str, port: int, index: Optional[int] = None, timeout: float = 3.0,
            reply_timeout: float = 2.0, retries: int = 0) -> "Reader":
        """Connects to a reader at ``host:port`` and waits at most ``timeout``
        seconds for the connection. ``index`` picks the library's connection
        entry (0 to 1023); left out, the first one no other Reader holds."""
        name = _host_name(host)
        port = _in_range(port, 1, 65535, "the port")
        timeout = _seconds(timeout, "timeout")
        reply_timeout = _seconds(reply_timeout, "reply_timeout")
        retries = _in_range(retries, 0, 1000, "retries")
        where = "%s:%d" % (host, port)
        with exchange_lock:
            if index is None:
                index = next((i for i in range(cls.ENTRIES) if i not in _held.tcp), None)
                if index is None:
                    raise TransportError("every connection entry is in use")
            else:
                index = _in_range(index, 0, cls.ENTRIES - 1, "the connection entry")
                if index in _held.tcp:
                    raise TransportError("connection entry %d belongs to another Reader" % index)
            if lib.SocketClientConnect(name, port, index) != 1:
                raise TransportError("the connection to %s could not be started" % where)
            link = _Link("tcp", index, where)
            _held.tcp[index] = link
        try:
            deadline = time.monotonic() + timeout
            while True:
                with exchange_lock:
                    # The error first: the status query lets a failed entry go.
                    error = lib.GetLastErrorCode(index)
                    if error != 0:
                        lib.ClientConnectionStatus(index)
                        raise TransportError("cannot connect to %s" % where, error)
                    if lib.ClientConnectionStatus(index) == 1:
                        break
                if time.monotonic() > deadline:
                    raise Timeout("no connection to %s within %.1f s" % (where, timeout))
                time.sleep(0.001)
        except BaseException:
            _release(link, _held, lib, exchange_lock)
            raise
        return cls(link, reply_timeout, retries)

    @classmethod
    def serial(cls, port: Union[str, bytes, "os.PathLike[str]"], baud: int = 19200, reply_timeout: float = 2.0,
               retries: int = 0) -> "Reader":
        """Opens the serial port (8N1) at ``baud``, one of ``BAUD_RATES``. The
        library drives one serial port: a second serial Reader is refused
        while one is open. Time-outs grow with the reply's length at slow
        baud rates."""
        name = os.fsencode(port)
        if b"\0" in name:
            raise ValueError("%r is no port name" % (port,))
        baud = operator.index(baud)
        if baud not in BAUD_RATES:
            raise ValueError("the baud rate is one of %s, not %d" % (", ".join(map(str, BAUD_RATES)), baud))
        reply_timeout = _seconds(reply_timeout, "reply_timeout")
        retries = _in_range(retries, 0, 1000, "retries")
        where = os.fsdecode(name)
        with exchange_lock:
            if _held.serial is not None:
                raise TransportError("the library drives one serial port, and it is open (%s)" % _held.serial.where)
            clear_system_error()
            if lib.OpenPort(name, baud) != 1:
                raise TransportError("cannot open the serial port %s" % where, system_error())
            link = _Link("serial", 0, where, baud)
            _held.serial = link
            return cls(link, reply_timeout, retries)

    def close(self) -> None:
        """Closes the connection or the port; a closed Reader refuses
        exchanges."""
        self._close()

    @property
    def closed(self) -> bool:
        return not self._link.open

    def __enter__(self) -> "Reader":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    # ---- exchanges ------------------------------------------------------

    @contextlib.contextmanager
    def turn(self) -> Iterator["Reader"]:
        """Holds the library for this reader: its transport is the active
        one until the block ends. For your own ``exchange`` and getter
        calls, which must read the reply before another exchange runs::

            with reader.turn():
                reader.exchange("RequestFirmwareVersion", 1)
                tarvik.lib.GetFirmwareVersion(...)
        """
        with exchange_lock:
            link = self._link
            if not link.open:
                raise TransportError("the reader is closed")
            if link.lost is not None:
                raise TransportError(*link.lost)
            lib.CommunicationSetType(1 if link.kind == "tcp" else 0)
            if link.kind == "tcp" and lib.SetActiveClientConnection(link.index) != 1:
                raise TransportError("connection entry %d is not connected" % link.index)
            yield self

    def reply_time(self, request: str) -> float:
        """The seconds a reply to ``request`` is waited for: the reply
        time-out, plus on a serial line the time its longest reply takes at
        the baud rate."""
        extra = 0.0
        if self._link.kind == "serial" and self._link.baud > 0:
            extra = reply_characters(request) * _BITS_PER_CHARACTER / self._link.baud
        return self.reply_timeout + extra

    def exchange(self, request: str, *arguments: Any) -> Optional[int]:
        """Sends a request (an export's name) by the exchange rules and waits
        for its reply: the reply's code (the request's answer code), or None
        for a broadcast, which nothing answers. Read the reply's getter
        inside the same ``turn()``. Not sent again on failure."""
        if request not in COMMANDS:
            raise ValueError("%s is no request export" % request)
        with self.turn():
            code: Optional[int] = self._once(request, arguments, None)
            return code

    def settle(self) -> None:
        """Reads the link, dropping whatever comes, until it has been quiet
        for one reply time-out. The exchanges do this themselves when a
        failure may have left a reply on its way (after a time-out, taking
        the request's own reply if it comes first)."""
        with self.turn():
            self._settle()

    def _call(self, request: str, arguments: Sequence[Any], read: Callable[[], Optional[T]], repeat: bool = False,
              page: bool = False, explain: Optional[Callable[[int], None]] = None) -> T:
        """One request and its reply's ``read``, which calls the getter and
        gives None when it handed out nothing; sent again, up to ``retries``
        times, when ``repeat`` says it is a read."""
        attempts = 1 + (self.retries if repeat else 0)
        for attempt in range(attempts):
            try:
                with self.turn():
                    return cast(T, self._once(request, arguments, read, page, explain))
            except (Timeout, ReplyError) as failure:
                final = isinstance(failure, Unsupported) or getattr(failure, "code", None) == _ERROR_REPLY
                if final or attempt + 1 == attempts:
                    raise
        raise AssertionError("not reached")

    def _once(self, request: str, arguments: Sequence[Any], read: Optional[Callable[[], Any]], page: bool = False,
              explain: Optional[Callable[[int], None]] = None) -> Any:
        """The exchange itself, inside a turn. ``page``: a page a delete may
        follow, taken only on a link that was settled since it was opened and
        when no late reply came while it was awaited. A time-out settles the
        link, and a reply of the answer code that comes while it does is
        taken when the request went out on a settled link and nothing of
        another code came since."""
        link = self._link
        if not link.settled or (page and not link.settled_since_open):
            self._settle()
        _, _, answer, modes = COMMANDS[request]
        # A link just opened counts as unsettled for deletes: a late reply of
        # the same code may be another program's.
        on_settled = link.settled and (link.settled_since_open or not request.startswith("Del"))
        self._send(request, arguments)
        if answer is None:
            return None
        wait = self.reply_time(request)
        now = time.monotonic()
        deadline, look = now + wait, now + _LOOK_EVERY
        passed = None
        lost: Optional[TransportError] = None
        length = -1  # of the reply being read, when nothing complete came
        while True:
            polled = time.monotonic()
            code = lib.BlockAvail()
            if code == answer:
                break
            if code == _NOTHING_YET:
                now = time.monotonic()
                if lost is not None or now - polled < _AT_ONCE:
                    received = len(lib.GetRecvBf())
                    if received == length:
                        if lost is not None:
                            # What arrived before the loss has been read.
                            lost.after_send = True  # type: ignore[attr-defined]
                            raise lost
                        time.sleep(_PAUSE)
                    length = received
                if lost is None and link.kind == "tcp" and now >= look:
                    look = now + _LOOK_EVERY
                    lost = self._connection_lost()
                if now > deadline:
                    link.settled = False
                    try:
                        late = self._settle(answer if on_settled and passed is None else None)
                    except TransportError as failure:
                        failure.after_send = True  # type: ignore[attr-defined]
                        raise
                    if late is None:
                        raise Timeout("%s: no reply within %d ms" % (request, round(wait * 1000)))
                    if late == _ERROR_REPLY:
                        raise _refusal(request)  # the error reply answers every request
                    code = late
                    break
                continue
            if code == _ERROR_REPLY:
                raise _refusal(request)
            link.settled = False
            if code in _REPLY_ERRORS:
                if explain is not None:
                    explain(code)
                raise ReplyError("%s: %s" % (request, _REPLY_ERRORS[code]), code)
            passed = code
            if code in modes:
                raise LateReply("%s: a late reply (code %02X) of an earlier request came first and may have taken "
                                "this request's reply layout" % (request, code), code)
        if read is None:
            return code
        value = read()
        if value is None:
            link.settled = False
            raise ReplyError("%s: its reply (code %02X) handed out nothing" % (request, code), code)
        if page and passed is not None:
            raise LateReply("%s: a late reply (code %02X) came while the page was awaited, so the page may be late "
                            "too" % (request, passed), passed)
        return value

    def _send(self, request: str, arguments: Sequence[Any]) -> None:
        clear_system_error()
        if getattr(lib, request)(*arguments) > 0:
            return
        error = system_error()
        if self._link.kind == "tcp" and self._connection_lost() is not None:
            message, error = self._link.lost  # type: ignore[misc]
            raise TransportError("%s did not go out: %s" % (request, message), error)
        raise TransportError("%s did not go out" % request, error)

    def _connection_lost(self) -> Optional[TransportError]:
        """The connection's loss, once the library has seen it: kept, so
        that later exchanges report it too."""
        index = self._link.index
        # The error first: the status query lets a failed entry go.
        error = lib.GetLastErrorCode(index)
        if lib.ClientConnectionStatus(index) == 1 and error == 0:
            return None
        if error:
            self._link.lost = ("the connection to %s is lost" % self._link.where, error)
        else:
            self._link.lost = ("the reader at %s closed the connection" % self._link.where, 0)
        return TransportError(*self._link.lost)

    def _settle(self, answer: Optional[int] = None) -> Optional[int]:
        """Drops what comes until the link has been quiet for one reply
        time-out. With ``answer`` (after a request's time-out): a frame of
        that code, or the reader's error reply, that comes before anything
        else is the request's reply, left for its getter; the settle ends
        there and gives its code, the link counting as settled."""
        link = self._link
        quiet = self.reply_timeout
        start = time.monotonic()
        until, give_up, look = start + quiet, start + _SETTLE_AT_MOST * quiet, start + _LOOK_EVERY
        length = len(lib.GetRecvBf())
        while True:
            polled = time.monotonic()
            code = lib.BlockAvail()
            now = time.monotonic()
            received = len(lib.GetRecvBf())
            if code != _NOTHING_YET and answer is not None:
                if code in (answer, _ERROR_REPLY):
                    link.settled = True
                    return int(code)
                answer = None  # something else came first: what follows may not be the reply
            if code != _NOTHING_YET or received != length:
                length, until = received, now + quiet
            elif now >= until:
                break
            elif now - polled < _AT_ONCE:
                time.sleep(_PAUSE)
            if link.kind == "tcp" and now >= look:
                look = now + _LOOK_EVERY
                lost = self._connection_lost()
                if lost is not None:
                    raise lost
            if now > give_up:
                raise Timeout("the link to %s did not fall quiet within %.1f s" % (link.where, now - start))
        link.settled = link.settled_since_open = True
        return None

    def _status(self, request: str, *arguments: Any, repeat: bool = False) -> None:
        """A status-only request: raises ``ReaderStatusError`` unless the
        reader answered 0."""
        getter = getattr(lib, "Get" + request)

        def read() -> Optional[int]:
            status = _byte()
            return status.value if getter(None, _ref(status)) == 1 else None

        status = self._call(request, arguments, read, repeat=repeat)
        if status != 0:
            raise ReaderStatusError(request, status)

    # ---- the reader itself ----------------------------------------------

    def firmware(self, address: int) -> Firmware:
        """The firmware version (``Firmware``)."""
        def read() -> Optional[Firmware]:
            a, status, high, low = _byte(), _byte(), _byte(), _byte()
            if lib.GetFirmwareVersion(_ref(a), _ref(status), _ref(high), _ref(low)) != 1:
                return None
            return Firmware.from_bytes(high.value, low.value)

        return self._call("RequestFirmwareVersion", (address,), read, repeat=True)

    def status(self, address: int) -> ReaderStatus:
        """The reader-status reply (``ReaderStatus``)."""
        def read() -> Optional[ReaderStatus]:
            a, status = _byte(), _byte()
            data = (ctypes.c_uint8 * 2048)()
            if lib.GetRequestReaderStatus(_ref(a), _ref(status), data) == 1:
                return ReaderStatus(a.value, status.value, bytes(data[:3]))
            # The status alone: any status getter hands it out.
            if a.value != _UNWRITTEN or lib.GetDeleteLastEvent(_ref(a), _ref(status)) == 1:
                return ReaderStatus(a.value, status.value, b"")
            return None

        return self._call("RequestReaderStatus", (address,), read, repeat=True)

    def set_clock(self, address: int, when: Optional[datetime.datetime] = None, binary: bool = False) -> None:
        """Sets the reader's clock to ``when`` (a datetime; now when left out).
        It travels as hour, minute, second, day, month and the year's last
        two digits, each as two BCD digits (``binary``: as plain numbers).
        The protocol has no request that reads the clock back."""
        if when is None:
            when = datetime.datetime.now()
        if not isinstance(when, datetime.datetime):
            raise TypeError("the clock is set from a datetime.datetime, not %s" % type(when).__name__)
        if not 2000 <= when.year <= 2099:
            raise ValueError("the reader's clock holds the years 2000 to 2099, not %d" % when.year)
        fields = (when.hour, when.minute, when.second, when.day, when.month, when.year % 100)
        self._status("SetDateTime", address, *(v if binary else bcd(v) for v in fields))

    def lock(self, address: int) -> None:
        """Locks the reader."""
        self._status("LockReader", address)

    def unlock(self, address: int) -> None:
        """Unlocks the reader."""
        self._status("UnLockReader", address)

    def free(self, address: int) -> None:
        """Frees the reader (request 22)."""
        self._status("FreeReader", address)

    def relay(self, address: int, seconds: Optional[int] = None, second: bool = False) -> None:
        """Works the first (or ``second``) relay; for ``seconds`` (0 to 255)
        when given."""
        if seconds is None:
            self._status("ActiveSecondRelay" if second else "ActiveFirstRelay", address)
        else:
            self._status("ActiveSecondRelayWithTimer" if second else "ActiveFirstRelayWithTimer", address, seconds)

    def buzzer(self, address: int, amount: int) -> None:
        """Sounds the buzzer ``amount`` (0 to 255) times."""
        self._status("ActiveBuzzerWithAmount", address, amount)

    def display(self, address: int, text: Union[str, Bytes], final_byte: int = 0, raw: bool = False) -> None:
        """Shows ``text`` (printable ASCII, at most 32 characters, padded with
        spaces) on the reader's display. ``raw`` sends the bytes as they are,
        for readers with a character set of their own."""
        self._status("SendMessageToDisplay", address, text_block(text, 32, "display text", raw, offer_raw=True),
                     final_byte)

    def banner(self, address: int, text: Union[str, Bytes]) -> None:
        """Sets the banner (printable ASCII, at most 64 characters, padded
        with spaces)."""
        self._status("SetBanner", address, text_block(text, 64, "banner"))

    def reboot(self, address: int) -> None:
        """Restarts the reader."""
        self._status("EquipmentReboot", address)

    # ---- configuration ----------------------------------------------------

    def config(self, address: int) -> bytes:
        """Configuration bytes 1 to 25 (the reply carries no byte 0)."""
        def read() -> Optional[bytes]:
            a = _byte()
            values = [_byte() for _ in range(25)]
            if lib.GetRequestReaderConfig(_ref(a), *map(_ref, values)) != 1:
                return None
            return bytes(v.value for v in values)

        return self._call("RequestReaderConfig", (address,), read, repeat=True)

    def set_config(self, address: int, config: Bytes, byte0: int = 0) -> None:
        """Writes configuration bytes 1 to 25 (``config``, 25 bytes, as
        ``config()`` hands them out) with byte 0 ``byte0``."""
        config = bytes(config)
        if len(config) != 25:
            raise ValueError("the configuration is 25 bytes (1 to 25), not %d" % len(config))
        self._status("SetReaderConfig", address, byte0, *config)

    def parameter(self, address: int, number: int) -> int:
        """One reader parameter (``number`` 0 to 255): its 16-bit value."""
        def read() -> Optional[Tuple[int, int]]:
            a, status, value = _byte(), _byte(), _word()
            if lib.GetRequestReaderParameter(_ref(a), _ref(status), _ref(value)) != 1:
                return None
            return status.value, value.value

        status, value = self._call("RequestReaderParameter", (address, number), read, repeat=True)
        if status != 0:
            raise ReaderStatusError("RequestReaderParameter", status)
        return value

    def set_parameter(self, address: int, number: int, value: int) -> None:
        """Sets reader parameter ``number`` (0 to 255) to ``value`` (0 to 255)."""
        self._status("SetReaderParameter", address, number, value)

    def parameters(self, address: int) -> Tuple[int, ...]:
        """The seven 16-bit reader parameters."""
        def read() -> Optional[Tuple[int, ...]]:
            a = _byte()
            values = [_word() for _ in range(7)]
            if lib.GetRequestReaderParameters(_ref(a), *map(_ref, values)) != 1:
                return None
            return tuple(v.value for v in values)

        return self._call("RequestReaderParameters", (address,), read, repeat=True)

    # ---- events -----------------------------------------------------------

    def log_status(self, address: int) -> LogStatus:
        """The event memory's status (``LogStatus``); ``Unsupported`` for a
        mobile reader, which answers with its image."""
        def read() -> Optional[LogStatus]:
            a, first, second = _byte(), _word(), _word()
            if lib.GetLogStatus(_ref(a), _ref(first), _ref(second)) != 1:
                return None
            return LogStatus(a.value, first.value, second.value)

        def explain(code: int) -> None:
            if len(lib.GetRecvBf()) >= 2 * _LOG_STATUS_REPLY_CHARACTERS:
                raise Unsupported("RequestLogStatus: reader %d is a mobile reader: it answered with its image, not a "
                                  "log status" % address, code)

        return self._call("RequestLogStatus", (address,), read, repeat=True, explain=explain)

    def clear_events(self, address: int) -> None:
        """Deletes every event on the reader."""
        self._status("DeleteAllEvents", address)

    def _page(self, address: int, asked: int, delete: bool = False) -> List[Event]:
        def read() -> Optional[List[Event]]:
            a = _byte()
            data = (ctypes.c_uint8 * 2048)()
            data[0] = _UNWRITTEN  # the count byte: an empty page writes 0
            count = lib.GetRequestNumerousEvents(_ref(a), data)
            if count == 0 and data[0] == _UNWRITTEN:
                return None
            page = []
            for i in range(min(count, data[0], asked)):
                b = data[1 + 8 * i: 9 + 8 * i]
                if b[0] == NO_EVENT:
                    break
                page.append(Event(a.value, b[0], b[1] << 8 | b[2], (b[3], b[4], b[5], b[6]), b[7]))
            return page

        return self._call("RequestNumerousEvents", (address, asked), read, repeat=True, page=delete)

    def _delete(self, address: int, count: int) -> None:
        """Deletes the ``count`` oldest events, once: a lost reply ends the
        download with ``DeleteUnconfirmed``."""
        request = "DeleteNumerousEvents"

        def read() -> Optional[int]:
            status = _byte()
            return status.value if lib.GetDeleteNumerousEvents(None, _ref(status)) == 1 else None

        try:
            status = self._call(request, (address, count), read)
        except ReplyError as failure:
            if failure.code == _ERROR_REPLY:
                raise  # the reader refused: nothing was deleted
            raise self._unconfirmed(count, failure) from failure
        except Timeout as failure:
            raise self._unconfirmed(count, failure) from failure
        except TransportError as failure:
            if not getattr(failure, "after_send", False):
                raise  # it did not go out: nothing was deleted
            raise self._unconfirmed(count, failure) from failure
        if status != 0:
            raise ReaderStatusError(request, status)

    @staticmethod
    def _unconfirmed(count: int, failure: Exception) -> DeleteUnconfirmed:
        return DeleteUnconfirmed("delete unconfirmed: %d events were handed out and their delete went out, but its "
                                 "reply did not come back whole (%s); if the reader did not delete them, the next "
                                 "download hands them out again" % (count, failure), count)

    def events(self, address: int, delete: bool = False, limit: Optional[int] = None) -> Iterator[Event]:
        """The reader's events, oldest first, as an iterator of ``Event``.

        Without ``delete`` the events stay on the reader and at most one page
        (255, or ``limit``) is read. With ``delete`` every event (or
        ``limit``) is read page by page, and a page is deleted from the reader
        only when it has been handed out whole and the next event is asked
        for (or the iteration ends): the delete removes exactly the events
        handed out. An exception or a ``break`` deletes nothing of the page
        under way; those events come again next time.

        No event is deleted without having been handed out; an event is
        handed out twice only when the reply to its delete was lost, which
        the download reports as "delete unconfirmed" with the number of
        events concerned (``DeleteUnconfirmed``, a ``Timeout``, with
        ``count``). A delete is never sent again, and its reply still counts
        when it comes after the time-out while the link falls quiet (nothing
        else having come first); a page is asked again (``retries``) when its
        reply was lost or damaged or a late reply got in the way, and only a
        page that cannot be late is deleted: the
        first download with deletion on a Reader first waits for the link to
        be quiet for one reply time-out, as a reply to another program's
        request may still be on its way. Any failure ends the iteration;
        running ``events`` again goes on where it ended.
        """
        address = _in_range(address, 0, 255, "address")
        if limit is not None:
            limit = operator.index(limit)
            if limit < 0:
                raise ValueError("limit is not negative")
        if not delete:
            return self._peek(address, PAGE if limit is None else min(PAGE, limit))
        return self._download(address, limit)

    def _peek(self, address: int, asked: int) -> Iterator[Event]:
        if asked > 0:
            yield from self._page(address, asked)

    def _download(self, address: int, limit: Optional[int]) -> Iterator[Event]:
        handed = 0
        while limit is None or handed < limit:
            asked = PAGE if limit is None else min(PAGE, limit - handed)
            page = self._page(address, asked, delete=True)
            if not page:
                return
            yield from page
            handed += len(page)
            self._delete(address, len(page))

    # ---- users, templates and cards -------------------------------------

    def add_user(self, address: int, code: int, name: Union[str, Bytes] = "", identifier: Union[str, Bytes] = "0" * 20,
                 attributes: Sequence[int] = (0, 0, 0, 0), templates: Optional[Tuple[Bytes, Bytes]] = None) -> None:
        """Adds (or replaces) a user: ``code`` 0 to 65535, ``name`` printable
        ASCII of at most 16 characters (padded with spaces), ``identifier``
        20 hexadecimal digits, four attribute bytes, and optionally the two
        404-byte ``templates`` of a finger."""
        if len(attributes) != 4:
            raise ValueError("a user has four attribute bytes")
        if templates is None:
            mode, first, second = 0, bytes(TEMPLATE_BYTES), bytes(TEMPLATE_BYTES)
        else:
            if len(templates) != 2:
                raise ValueError("a finger has two templates")
            mode, first, second = 1, templates[0], templates[1]
        self._status("AddUser", address, mode, code, *attributes, identifier_text(identifier),
                     text_block(name, 16, "name"), template(first, "template 1"), template(second, "template 2"))

    def user(self, address: int, code: int) -> Optional[User]:
        """The user ``code`` (``User``), or None when the reader has none."""
        def read() -> Optional[Tuple[int, User]]:
            a, status, got = _byte(), _byte(), _word()
            attributes = [_byte() for _ in range(4)]
            field, name = (ctypes.c_uint8 * 20)(), (ctypes.c_uint8 * 16)()
            if lib.GetReadDataUser(_ref(a), _ref(status), _ref(got), *map(_ref, attributes), field, name) != 1:
                return None
            identifier = "".join(chr(48 + c) if c < 10 else chr(c) for c in field)
            info = (attributes[0].value, attributes[1].value, attributes[2].value, attributes[3].value)
            return status.value, User(got.value, info, identifier, bytes(name).decode("latin-1"))

        status, found = self._call("ReadDataUser", (address, code), read, repeat=True)
        if status == 1:
            return None
        if status != 0:
            raise ReaderStatusError("ReadDataUser", status)
        return found

    def users(self, address: int, first: int = 0, last: int = 65535) -> Iterator[User]:
        """The users with codes ``first`` to ``last``, one request each, as an
        iterator of ``User``."""
        if not 0 <= first <= last <= 65535:
            raise ValueError("user codes are 0 to 65535, first before last")
        return (user for user in map(lambda code: self.user(address, code), range(first, last + 1))
                if user is not None)

    def delete_user(self, address: int, code: int, selector: int = 0) -> None:
        """Deletes the user ``code`` (``selector`` 0 to 255 as the reader
        defines it)."""
        self._status("DeleteUser", address, selector, code)

    def template(self, address: int, code: int) -> Pattern:
        """The two templates of user ``code`` (``Pattern``)."""
        def read() -> Optional[Tuple[int, Pattern]]:
            a, status, extra, got = _byte(), _byte(), _byte(), _word()
            header, trailer = (ctypes.c_uint8 * 22)(), (ctypes.c_uint8 * 8)()
            one, two = (ctypes.c_uint8 * TEMPLATE_BYTES)(), (ctypes.c_uint8 * TEMPLATE_BYTES)()
            if lib.GetRequestPattern(_ref(a), _ref(status), _ref(extra), _ref(got), header, one, two, trailer) != 1:
                return None
            return status.value, Pattern(got.value, bytes(one), bytes(two))

        status, pattern = self._call("RequestPattern", (address, code), read, repeat=True)
        if status != 0:
            raise ReaderStatusError("RequestPattern", status)
        return pattern

    def record_template(self, address: int, code: int, template1: Bytes, template2: Bytes) -> None:
        """Stores two 404-byte templates under user ``code`` (0 to 99999)."""
        self._status("RecordPattern", address, code, template(template1, "template 1"),
                     template(template2, "template 2"))

    def add_card(self, address: int, number: int, kind: int = 0) -> None:
        """Adds card ``number`` (0 to 65535) of ``kind`` (0 to 255)."""
        self._status("AddCard", address, number, kind)

    def delete_card(self, address: int, number: int) -> None:
        """Deletes card ``number``."""
        self._status("DeleteCard", address, number)

    # ---- mobile readers ---------------------------------------------------

    def image(self, address: int) -> bytes:
        """The mobile reader's 78000-byte fingerprint image, as bytes;
        ``Unsupported`` for a reader that keeps no images."""
        def read() -> Optional[Tuple[int, bytes]]:
            picture = (ctypes.c_uint8 * 78000)()
            status, number = _byte(), _word()
            if lib.GetRequestMobileImage(None, _ref(status), _ref(number), None, None, picture) != 1:
                return None
            return status.value, bytes(picture)

        def explain(code: int) -> None:
            # A reader that keeps no images answers with its log status,
            # which does not read as an image.
            if len(lib.GetRecvBf()) < _IMAGE_REPLY_CHARACTERS:
                raise Unsupported("RequestMobileImage: reader %d keeps no images: it answered with its log status"
                                  % address, code)

        status, picture = self._call("RequestMobileImage", (address,), read, repeat=True, explain=explain)
        if status != 0:
            raise ReaderStatusError("RequestMobileImage", status)
        return picture
