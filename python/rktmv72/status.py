"""Status codes of the driver and of VISA, and the exception that carries one.

A status is a signed 32-bit number: 0 success, negative an error, positive a
warning. The driver's own codes lie in the instrument-specific range; VISA's
codes are passed on by the driver unchanged.
"""


from __future__ import annotations


def _signed(code: int) -> int:
    return code - (1 << 32) if code & 0x80000000 else code


VI_SUCCESS = 0
VI_WARN_NSUP_ATTR_STATE = 0x3FFF0084
VI_WARN_UNKNOWN_STATUS = 0x3FFF0085
VI_ERROR_SYSTEM_ERROR = _signed(0xBFFF0000)
VI_ERROR_INV_OBJECT = _signed(0xBFFF000E)
VI_ERROR_RSRC_LOCKED = _signed(0xBFFF000F)
VI_ERROR_INV_EXPR = _signed(0xBFFF0010)
VI_ERROR_RSRC_NFOUND = _signed(0xBFFF0011)
VI_ERROR_INV_RSRC_NAME = _signed(0xBFFF0012)
VI_ERROR_TMO = _signed(0xBFFF0015)
VI_ERROR_CLOSING_FAILED = _signed(0xBFFF0016)
VI_ERROR_NSUP_ATTR = _signed(0xBFFF001D)
VI_ERROR_BERR = _signed(0xBFFF0038)
VI_ERROR_ALLOC = _signed(0xBFFF003C)
VI_ERROR_INV_SPACE = _signed(0xBFFF004E)
VI_ERROR_INV_OFFSET = _signed(0xBFFF0051)
VI_ERROR_NSUP_OPER = _signed(0xBFFF0067)
VI_ERROR_RSRC_BUSY = _signed(0xBFFF0072)
VI_ERROR_INV_PARAMETER = _signed(0xBFFF0078)
VI_ERROR_LIBRARY_NFOUND = _signed(0xBFFF009E)

RKTMV72_ERROR_BASE = _signed(0xBFFC0800)
RKTMV72_ERROR_NULL_RSRC_NAME = RKTMV72_ERROR_BASE + 0x00
RKTMV72_ERROR_NULL_SESSION_PTR = RKTMV72_ERROR_BASE + 0x01
RKTMV72_ERROR_NULL_POINTER = RKTMV72_ERROR_BASE + 0x02
RKTMV72_ERROR_WRONG_MANUFACTURER = RKTMV72_ERROR_BASE + 0x03
RKTMV72_ERROR_WRONG_MODEL = RKTMV72_ERROR_BASE + 0x04
RKTMV72_ERROR_CHANNEL = RKTMV72_ERROR_BASE + 0x05
RKTMV72_ERROR_TIME = RKTMV72_ERROR_BASE + 0x06
RKTMV72_ERROR_MANUAL_STATE = RKTMV72_ERROR_BASE + 0x07
RKTMV72_ERROR_FLAGS = RKTMV72_ERROR_BASE + 0x08
RKTMV72_ERROR_TOO_MANY_SESSIONS = RKTMV72_ERROR_BASE + 0x09
RKTMV72_ERROR_MODULE_REFUSED = RKTMV72_ERROR_BASE + 0x0A
RKTMV72_ERROR_RSRC_NAME_TOO_LONG = RKTMV72_ERROR_BASE + 0x0B
RKTMV72_ERROR_BUSY = RKTMV72_ERROR_BASE + 0x0C


def hex_code(status: int) -> str:
    """The status as VISA documents write it, e.g. 0xBFFC0805."""
    return "0x%08X" % (status & 0xFFFFFFFF)


class _CarriesStatus:
    """A status code with the driver's text for it."""

    status: int
    text: str

    def __init__(self, status: int, text: str) -> None:
        super().__init__(status, text)
        self.status = status
        self.text = text

    def __str__(self) -> str:
        return "%s [%s]" % (self.text, hex_code(self.status))


class DriverError(_CarriesStatus, Exception):
    """A failure of the driver or of VISA.

    ``status`` is the negative status code, ``text`` the driver's Russian
    text for it.
    """


class DriverWarning(_CarriesStatus, UserWarning):
    """A warning status (positive) of the driver or of VISA; the call went through."""
