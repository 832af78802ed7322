"""Finding the ТМВ72-10 modules through VISA, by the panel's rule: every
VXI and GPIB-VXI INSTR resource in slots 1 to 12 of a mainframe whose model
code (low 12 bits) is 0x108."""

from __future__ import annotations

import ctypes
import dataclasses
import sys
from typing import TYPE_CHECKING, Any, List, Optional

from . import _library
from . import _types as t
from ._check import check
from .status import VI_ERROR_RSRC_NFOUND

if TYPE_CHECKING:
    from .module import Module

EXPRESSION = b"?*VXI[0-9]*::?*INSTR"
MODEL_CODE = t.MODEL_CODE

VI_ATTR_MAINFRAME_LA = 0x3FFF0070
VI_ATTR_VXI_LA = 0x3FFF00D5
VI_ATTR_MODEL_CODE = 0x3FFF00DF
VI_ATTR_SLOT = 0x3FFF00E8

_SLOTS = range(1, 13)  # slot 0 holds the mainframe's controller


@dataclasses.dataclass(frozen=True)
class ModuleInfo:
    """A ТМВ72-10 found on the bus. ``str()`` gives its resource name."""

    resource: str
    slot: int
    mainframe: int
    board: int
    logical_address: int

    def __str__(self) -> str:
        return self.resource

    def open(self, **options: Any) -> Module:
        """Opens this module: ``Module(self.resource, **options)``."""
        from .module import Module
        return Module(self.resource, **options)


def board_of(name: str) -> int:
    """The interface number in a resource name: the decimal number right
    before the first ':' that follows the leading letters (VXI0::24::INSTR
    and GPIB-VXI0::24::INSTR give 0, VXI12::3::INSTR 12); 0 without one."""
    run = 0
    while run < len(name) and "A" <= name[run] <= "\x7f":
        run += 1
    colon = name.find(":", run)
    if colon < 0:
        return 0
    start = colon
    while start > run and name[start - 1].isdigit() and name[start - 1].isascii():
        start -= 1
    return int(name[start:colon]) & 0xFFFF if start < colon else 0


def _attribute(lib: ctypes.CDLL, vi: int, attribute: int) -> int:
    """A 16-bit attribute as unsigned (65535 when VISA cannot tell it)."""
    value = ctypes.c_uint16(0xFFFF)
    lib.viGetAttribute(vi, attribute, ctypes.byref(value))
    return value.value


def find_modules() -> List[ModuleInfo]:
    """The ТМВ72-10 modules that VISA reaches, in search order.

    Returns a list of :class:`ModuleInfo`; an empty list when no VXI
    instrument is found. Raises DriverError when VISA cannot be had (no VISA
    library, a broken simulated mainframe file) or an instrument found
    cannot be opened.
    """
    lib = _library.load()
    rm = t.ViSession(0)
    opened = lib.viOpenDefaultRM(ctypes.byref(rm))
    report_unreached_controllers(lib)
    check(opened)
    try:
        return _search(lib, rm.value)
    finally:
        lib.viClose(rm.value)


# tmv72visa_controller's states of a controller that was not reached
_NOT_REACHED = {2: "refused", 3: "timed out", 4: "not a command module", 5: "bad URL"}
_MAX_CONTROLLERS = 256


def plain(text: bytes) -> str:
    """Text from VISA as one plain line: control characters become '?'."""
    decoded = text.decode("utf-8", errors="replace")
    return "".join("?" if ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0 else c for c in decoded)


def report_unreached_controllers(lib: ctypes.CDLL, stream=None) -> None:
    """Names on standard error (or `stream`) each command module controller
    that the last viOpenDefaultRM could not reach, with its URL and why."""
    controller = getattr(lib, "tmv72visa_controller", None)
    if controller is None:  # a VISA other than ours
        return
    stream = sys.stderr if stream is None else stream
    url = ctypes.create_string_buffer(1100)
    reason = ctypes.create_string_buffer(1024)
    for index in range(_MAX_CONTROLLERS):
        state = controller(index, url, len(url), reason, len(reason))
        if state < 0:
            break
        if state in _NOT_REACHED:
            print("rktmv72: controller %s not reached (%s): %s"
                  % (plain(url.value), _NOT_REACHED[state], plain(reason.value)), file=stream)


def _search(lib: ctypes.CDLL, rm: int) -> List[ModuleInfo]:
    found_list = t.ViSession(0)
    count = ctypes.c_uint32(0)
    name = (ctypes.c_char * t.FIND_BUFLEN)()
    status = lib.viFindRsrc(rm, EXPRESSION, ctypes.byref(found_list), ctypes.byref(count), name)
    if status == VI_ERROR_RSRC_NFOUND:
        return []
    check(status)
    modules: List[ModuleInfo] = []
    try:
        for match in range(count.value):
            if match > 0:
                check(lib.viFindNext(found_list.value, name))
            info = _examine(lib, rm, name.value.decode("utf-8", errors="replace"))
            if info is not None:
                modules.append(info)
    finally:
        lib.viClose(found_list.value)
    return modules


def _examine(lib: ctypes.CDLL, rm: int, resource: str) -> Optional[ModuleInfo]:
    vi = t.ViSession(0)
    check(lib.viOpen(rm, resource.encode("utf-8"), 0, 0, ctypes.byref(vi)))
    try:
        slot = _attribute(lib, vi.value, VI_ATTR_SLOT)
        model = _attribute(lib, vi.value, VI_ATTR_MODEL_CODE)
        la = _attribute(lib, vi.value, VI_ATTR_VXI_LA)
        if slot not in _SLOTS or not t.is_module(model) or la == 0:
            return None
        return ModuleInfo(resource, slot, _attribute(lib, vi.value, VI_ATTR_MAINFRAME_LA),
                          board_of(resource), la)
    finally:
        lib.viClose(vi.value)
