"""The package's own copy of the module's facts and status codes against the
driver's header, platform/rktmv72.h, and VISA's, platform/visa.h: the
package keeps its constants in Python, and they must say what the C headers
say."""

import re

import pytest

from conftest import ROOT
from rktmv72 import _types as t
from rktmv72 import discovery, status

_DEFINE = re.compile(r"^#define\s+(\w+)\s+(.+?)\s*(?:/\*.*)?$", re.M)
_CAST = re.compile(r"\(\s*\(\w+\)\s*(.+)\)$")


def _defines(header):
    """The object-like #defines of a header whose values are numbers, casts of
    numbers, or a name defined before plus a number."""
    values = {}
    for name, text in _DEFINE.findall((ROOT / "platform" / header).read_text("utf-8")):
        cast = _CAST.match(text)
        if cast:
            text = cast.group(1)
        text = re.sub(r"(?<=[0-9A-Fa-f])[UL]+\b", "", text)
        if text.startswith("(") and text.endswith(")"):
            text = text[1:-1]
        sum_of = re.fullmatch(r"(\w+)\s*\+\s*(0x[0-9A-Fa-f]+|\d+)", text)
        try:
            if sum_of and sum_of.group(1) in values:
                values[name] = values[sum_of.group(1)] + int(sum_of.group(2), 0)
            elif re.fullmatch(r"0x[0-9A-Fa-f]+|\d+", text):
                values[name] = int(text, 0)
            elif re.fullmatch(r"\d+\.\d*", text):
                values[name] = float(text)
        except ValueError:
            pass
    return values


def _signed(code):
    return code - (1 << 32) if code & 0x80000000 else code


DRIVER = _defines("rktmv72.h")
VISA = _defines("visa.h")


@pytest.mark.parametrize("name, value", [
    ("RKTMV72_CHANNELS", t.CHANNELS),
    ("RKTMV72_TIME_MIN", t.TIME_MIN),
    ("RKTMV72_TIME_MAX", t.TIME_MAX),
    ("RKTMV72_TICKS_PER_SECOND", t.TICKS_PER_SECOND),
    ("RKTMV72_DEFAULT_TIME", t.DEFAULT_TIME),
    ("RKTMV72_MODEL_CODE", t.MODEL_CODE),
    ("RKTMV72_MODEL_CODE", discovery.MODEL_CODE),
    ("RKTMV72_MANUFACTURER_ID", t.MANUFACTURER_ID),
    ("RKTMV72_ID_FIELD_MASK", t.ID_FIELD_MASK),
    ("RKTMV72_TEXT_LEN", t.TEXT_LEN),
])
def test_the_module_s_facts_are_the_header_s(name, value):
    assert name in DRIVER, name + " not read from platform/rktmv72.h"
    assert value == DRIVER[name]
    assert type(value) is type(DRIVER[name])


def _codes(prefixes):
    return sorted(name for name in dir(status) if name.startswith(prefixes))


def test_the_driver_s_status_codes_are_the_header_s():
    names = _codes(("RKTMV72_ERROR_", "RKTMV72_WARN_"))
    assert "RKTMV72_ERROR_TIME" in names
    for name in names:
        assert name in DRIVER, name + " is not in platform/rktmv72.h"
        assert getattr(status, name) == _signed(DRIVER[name]), name
    in_header = {n for n in DRIVER
                 if n.startswith(("RKTMV72_ERROR_", "RKTMV72_WARN_")) and not n.endswith("_BASE")}
    assert in_header <= set(names), "codes the package lacks"


def test_visa_s_status_codes_are_the_header_s():
    names = _codes(("VI_SUCCESS", "VI_WARN_", "VI_ERROR_"))
    assert "VI_ERROR_TMO" in names
    for name in names:
        assert name in VISA, name + " is not in platform/visa.h"
        assert getattr(status, name) == _signed(VISA[name]), name


@pytest.mark.parametrize("model_code, module", [
    (0x108, True),
    (0xF108, True),   # the bits above the model code say nothing of the model
    (0x109, False),
    (0x2A1, False),
    (0, False),
])
def test_is_module_looks_at_the_model_code_only(model_code, module):
    assert t.is_module(model_code) is module
