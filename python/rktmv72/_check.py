"""Turning a status into the driver's text, an exception or a warning."""

import ctypes
import warnings

from . import _library
from . import _types as t
from .status import DriverError, DriverWarning


def text_of(status, session=0):
    """The driver's Russian text for any status, VISA's included."""
    buf = (ctypes.c_char * t.TEXT_LEN)()
    _library.load().rktmv72_error_message(session, status, buf)
    return buf.value.decode("utf-8", errors="replace")


def check(status, session=0):
    """Raises DriverError for a negative status, warns for a positive one."""
    if status < 0:
        raise DriverError(status, text_of(status, session))
    if status > 0:
        warnings.warn(DriverWarning(status, text_of(status, session)), stacklevel=3)
    return status
