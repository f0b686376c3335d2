"""Server mode: readers connect to the host and push identification
requests, which the host answers."""
from __future__ import annotations

import ctypes
import operator
import time
from typing import Iterator, Optional, Union

from ._library import TEMPLATE_BYTES, TransportError, exchange_lock, lib, text_block
from .records import MatchRequest


class Server:
    """The library's listening server (one per process)::

        with tarvik.Server(3101) as server:
            for request in server.requests():
                server.answer(request, "WELCOME")

    Every identification request a reader pushes reaches ``requests()``, and
    its reader waits for ``answer()``. One that carries a template has first
    been identified on the host, against the identification database the
    SDK holds (see ``biometrics``): it arrives with ``user``, ``finger``,
    ``sample`` and ``time`` filled in from that identification, 0 when it
    found no one or no SDK is loaded. The host decides the answer either
    way.
    """

    def __init__(self, port: int) -> None:
        """Listens on ``port`` (0 to 65535); ``TransportError`` when the port
        cannot be opened."""
        port = operator.index(port)
        with exchange_lock:
            if lib.StartServerListen(port) != 1:
                raise TransportError("cannot listen on port %d" % port)
        self.port = port
        self._listening = True

    def stop(self) -> None:
        """Stops listening and closes every reader's connection."""
        if self._listening:
            self._listening = False
            with exchange_lock:
                lib.StopServerListen()

    close = stop

    def __enter__(self) -> "Server":
        return self

    def __exit__(self, *exc: object) -> None:
        self.stop()

    def next_request(self, timeout: Optional[float] = None) -> Optional[MatchRequest]:
        """The oldest identification request waiting (``MatchRequest``), or
        None when none came within ``timeout`` seconds (None: wait on)."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while self._listening:
            with exchange_lock:
                if lib.MatchReady() == 1:
                    address = ctypes.c_uint8()
                    values = [ctypes.c_int32() for _ in range(4)]
                    remote, text = ctypes.create_string_buffer(17), ctypes.create_string_buffer(17)
                    template = (ctypes.c_uint8 * TEMPLATE_BYTES)()
                    if lib.GetMatchData(ctypes.byref(address), *map(ctypes.byref, values), remote, template,
                                        text) == 1:
                        user, finger, sample, milliseconds = (v.value for v in values)
                        return MatchRequest(address.value, user, finger, sample, milliseconds,
                                            remote.value.decode("latin-1"), bytes(template),
                                            text.value.decode("latin-1"))
            if deadline is not None and time.monotonic() > deadline:
                return None
            time.sleep(0.002)
        return None

    def requests(self, timeout: Optional[float] = None) -> Iterator[MatchRequest]:
        """The identification requests as they come, until the server stops
        (or none came within ``timeout`` seconds)."""
        while True:
            request = self.next_request(timeout)
            if request is None:
                return
            yield request

    def answer(self, request: Union[MatchRequest, int], text: Union[str, bytes], final_byte: int = 0,
               raw: bool = False) -> bool:
        """Answers the request last handed out: ``text`` (printable ASCII, at
        most 32 characters, padded with spaces; ``raw`` sends the bytes as
        they are) for the reader's display, and the display command's final
        byte. False when the request was withdrawn (its reader hung up, or
        the server stopped)."""
        address = request.address if isinstance(request, MatchRequest) else operator.index(request)
        shown = text_block(text, 32, "answer text", raw, offer_raw=True)
        with exchange_lock:
            return bool(lib.SendMatchReply(address, shown, final_byte) == 1)
