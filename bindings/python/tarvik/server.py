"""Server mode: readers connect to the host and push identification
requests, which the host answers."""
import ctypes
import time

from ._library import TransportError, block, exchange_lock, lib
from .records import MatchRequest


class Server:
    """The library's listening server (one per process)::

        with tarvik.Server(3101) as server:
            for request in server.requests():
                server.answer(request, "WELCOME")

    Requests the library identifies on the host itself (with the SDK's
    database loaded) are answered there and never reach ``requests()``.
    """

    def __init__(self, port):
        """Listens on ``port`` (0 to 65535); ``TransportError`` when the port
        cannot be opened."""
        with exchange_lock:
            if lib.StartServerListen(port) != 1:
                raise TransportError("cannot listen on port %d" % port)
        self.port = port
        self._listening = True

    def stop(self):
        """Stops listening and closes every reader's connection."""
        if self._listening:
            self._listening = False
            with exchange_lock:
                lib.StopServerListen()

    close = stop

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def next_request(self, timeout=None):
        """The oldest identification request waiting (``MatchRequest``), or
        None when none came within ``timeout`` seconds (None: wait on)."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while self._listening:
            with exchange_lock:
                if lib.MatchReady() == 1:
                    address = ctypes.c_uint8()
                    values = [ctypes.c_int32() for _ in range(4)]
                    remote, text = ctypes.create_string_buffer(17), ctypes.create_string_buffer(17)
                    template = (ctypes.c_uint8 * 404)()
                    if lib.GetMatchData(ctypes.byref(address), *map(ctypes.byref, values), remote, template,
                                        text) == 1:
                        return MatchRequest(address.value, *(v.value for v in values),
                                            remote.value.decode("latin-1"), bytes(template),
                                            text.value.decode("latin-1"))
            if deadline is not None and time.monotonic() > deadline:
                return None
            time.sleep(0.002)
        return None

    def requests(self, timeout=None):
        """The identification requests as they come, until the server stops
        (or none came within ``timeout`` seconds)."""
        while True:
            request = self.next_request(timeout)
            if request is None:
                return
            yield request

    def answer(self, request, text, final_byte=0):
        """Answers the request last handed out: ``text`` (ASCII, at most 32
        characters, padded with spaces) for the reader's display, and the
        display command's final byte. False when the request was withdrawn
        (its reader hung up, or the server stopped)."""
        address = request.address if isinstance(request, MatchRequest) else request
        with exchange_lock:
            return lib.SendMatchReply(address, block(text, 32, "answer text", b" "), final_byte) == 1
