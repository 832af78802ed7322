"""Turning a status into the driver's text, an exception or a warning."""

from __future__ import annotations

import ctypes
import warnings

from . import _library
from . import _types as t
from .status import DriverError, DriverWarning


def text_of(status: int, session: int = 0) -> str:
    """The driver's Russian text for any status, VISA's included."""
    buf = (ctypes.c_char * t.TEXT_LEN)()
    _library.load().rktmv72_error_message(session, status, buf)
    return buf.value.decode("utf-8", errors="replace")


def check(status: int, session: int = 0) -> int:
    """Raises DriverError for a negative status, warns for a positive one."""
    if status < 0:
        raise DriverError(status, text_of(status, session))
    if status > 0:
        warnings.warn(DriverWarning(status, text_of(status, session)), stacklevel=3)
    return status
