"""One ТМВ72-10 module, driven through a session of the driver."""

from __future__ import annotations

import ctypes
import math
import operator
from types import TracebackType
from typing import Iterable, List, NamedTuple, Optional, SupportsFloat, SupportsInt, Type, Union

from . import _library
from . import _types as t
from ._check import check, text_of
from .status import RKTMV72_ERROR_CHANNEL, DriverError


class SelfTest(NamedTuple):
    """The self-test's outcome: ``result`` 0 when passed (1-10: that channel is
    faulty, another value: the module itself), ``message`` the driver's text."""

    result: int
    message: str


class Revision(NamedTuple):
    """The driver's and the module's revision texts."""

    driver: str
    instrument: str


ALL_CHANNELS = tuple(range(1, t.CHANNELS + 1))


def _channel(channel: SupportsInt) -> int:
    """A channel number 1-10 as the driver takes it.

    Only a whole number is a channel: a float, a text or a bool is refused
    (TypeError) rather than cut or read as one. A number outside 1-10 gets
    the driver's own channel error here: passed on, one beyond 16 bits would
    be cut to another channel's number.
    """
    if isinstance(channel, bool):
        raise TypeError("a channel is a whole number 1-%d, not %r" % (t.CHANNELS, channel))
    try:
        channel = operator.index(channel)
    except TypeError:
        raise TypeError("a channel is a whole number 1-%d, not %r"
                        % (t.CHANNELS, channel)) from None
    if not 1 <= channel <= t.CHANNELS:
        raise DriverError(RKTMV72_ERROR_CHANNEL, text_of(RKTMV72_ERROR_CHANNEL))
    return channel


def _seconds(seconds: SupportsFloat) -> float:
    """A command time in seconds, a finite number from TIME_MIN to TIME_MAX.

    A text or a bool is refused (TypeError); a number outside the range,
    however little, or not finite, is refused (ValueError) rather than
    rounded into it by the driver.
    """
    if isinstance(seconds, (bool, str, bytes)):
        raise TypeError("a time is a number of seconds, not %r" % (seconds,))
    value = float(seconds)
    if not math.isfinite(value) or not t.TIME_MIN <= value <= t.TIME_MAX:
        raise ValueError("a time is %g to %g s, not %r" % (t.TIME_MIN, t.TIME_MAX, seconds))
    return value


def _resource(resource: Union[str, object]) -> bytes:
    """A resource name as the driver takes it: no NUL inside, which would end
    it early for the driver."""
    name = str(resource)
    if "\0" in name:
        raise ValueError("a resource name has no NUL character: %r" % (name,))
    return name.encode("utf-8")


def _flags(channels: Iterable[SupportsInt]) -> ctypes.Array[ctypes.c_int16]:
    flags = (ctypes.c_int16 * t.CHANNELS)()
    for channel in channels:
        flags[_channel(channel) - 1] = 1
    return flags


class Module:
    """A driver session with one ТМВ72-10.

    ``Module("VXI0::24::INSTR")`` (or a record from :func:`find_modules`)
    opens the module after checking that it is a ТМВ72-10 (``id_query``).
    Opening does not reset the module unless ``reset=True``: on real
    hardware a reset switches every channel off. Use it as a context
    manager, or call :meth:`close`.

    Channels are numbered 1 to 10, times are in seconds (0.001 to 100).
    Every method raises :class:`DriverError` when the driver or VISA fails.
    """

    resource: str
    session: int

    def __init__(self, resource: Union[str, object], id_query: bool = True,
                 reset: bool = False) -> None:
        self.session = 0
        self.resource = str(resource)
        name = _resource(self.resource)
        self._lib = _library.load()
        session = t.ViSession(0)
        status = self._lib.rktmv72_init(name, bool(id_query),
                                        bool(reset), ctypes.byref(session))
        check(status, session.value)
        self.session = session.value

    def __enter__(self) -> Module:
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        # An error that left the block goes on as it is: a failing close
        # after it must not take its place.
        if error is None:
            self.close()
            return
        try:
            self.close()
        except DriverError:
            pass

    def __repr__(self) -> str:
        state = "open" if self.session else "closed"
        return "<rktmv72.Module %s, %s>" % (self.resource, state)

    def close(self) -> None:
        """Ends the session; the module's channels stay as they are.

        A close that fails raises DriverError and keeps the session, so that
        calling close() again tries again; once closed, close() does nothing.
        """
        if not self.session:
            return
        status = self._lib.rktmv72_close(self.session)
        if status >= 0:
            self.session = 0
        check(status)

    def _check(self, status: int) -> int:
        return check(status, self.session)

    def command(self, channel: SupportsInt, seconds: SupportsFloat) -> None:
        """Switches one channel on for ``seconds``."""
        self._check(self._lib.rktmv72_command(self.session, _channel(channel), _seconds(seconds)))

    def group(self, channels: Iterable[SupportsInt], seconds: SupportsFloat) -> None:
        """Switches the given channels on together, each for ``seconds``."""
        self._check(self._lib.rktmv72_group_command(self.session, _seconds(seconds),
                                                    _flags(channels)))

    def switch(self, channel: SupportsInt, on: bool) -> None:
        """Switches one channel on (until switched off) or off, by hand."""
        self._check(self._lib.rktmv72_manual_cmd(self.session, _channel(channel),
                                                 1 if on else 0))

    def set_time(self, channel: SupportsInt, seconds: SupportsFloat) -> None:
        """Sets a channel's own command time, which :meth:`start` uses."""
        self._check(self._lib.rktmv72_set_cmd_time(self.session, _channel(channel),
                                                   _seconds(seconds)))

    def start(self, channels: Iterable[SupportsInt] = ALL_CHANNELS) -> None:
        """Timed start: each given channel (all ten by default) switches on for
        its own command time (0.05 s after a reset; see :meth:`set_time`)."""
        self._check(self._lib.rktmv72_start(self.session, _flags(channels)))

    def states(self) -> List[int]:
        """The ten channels' state words, channel 1 first: 1 on, 0 off."""
        words = (ctypes.c_uint16 * t.CHANNELS)()
        self._check(self._lib.rktmv72_state(self.session, words))
        return list(words)

    def self_test(self) -> SelfTest:
        """Runs the module's self-test (every channel is off afterwards)."""
        result = ctypes.c_int16(0)
        message = (ctypes.c_char * t.TEXT_LEN)()
        status = self._lib.rktmv72_self_test(self.session, ctypes.byref(result), message)
        self._check(status)
        return SelfTest(result.value, message.value.decode("utf-8", errors="replace"))

    def reset(self) -> None:
        """Resets the module: every channel off, every channel's time 0.05 s."""
        self._check(self._lib.rktmv72_reset(self.session))

    def revision(self) -> Revision:
        """The driver's and the module's revisions."""
        driver = (ctypes.c_char * t.TEXT_LEN)()
        instrument = (ctypes.c_char * t.TEXT_LEN)()
        self._check(self._lib.rktmv72_revision_query(self.session, driver, instrument))
        return Revision(driver.value.decode("utf-8", errors="replace"),
                        instrument.value.decode("utf-8", errors="replace"))
