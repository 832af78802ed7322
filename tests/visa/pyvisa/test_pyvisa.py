"""PyVISA with libtmv72visa as its VISA library, on the simulated mainframe.

Run with TMV72_VISA_SIM naming sim/mainframe.yaml and TMV72VISA_LIBRARY the
library's path. PyVISA's resource objects call VISA functions that the
library does not have (viParseRsrcEx, viDisableEvent), so the test keeps to
PyVISA's library-level calls, as the README shows.
"""

import os

import pyvisa
import pytest
from pyvisa import constants


@pytest.fixture(scope="module")
def rm():
    manager = pyvisa.ResourceManager(os.environ["TMV72VISA_LIBRARY"] + "@ivi")
    yield manager
    manager.close()


def test_lists_the_vxi_instruments(rm):
    assert rm.list_resources("?*VXI[0-9]*::?*INSTR") == (
        "VXI0::0::INSTR", "VXI0::24::INSTR", "VXI0::32::INSTR")


def test_reads_the_module_s_configuration_registers(rm):
    lib = rm.visalib
    session, status = lib.open(rm.session, "VXI0::24::INSTR")
    try:
        ident, _ = lib.in_16(session, constants.AddressSpace.a16, 0x00)
        device_type, _ = lib.in_16(session, constants.AddressSpace.a16, 0x02)
        slot, _ = lib.get_attribute(session, constants.VI_ATTR_SLOT)
    finally:
        lib.close(session)
    assert ident & 0xFFF == 0xFFC            # the maker's ID
    assert ident >> 12 == 0b1111             # register-based (11), A16 only (11)
    assert device_type & 0xFFF == 0x108      # the ТМВ72-10's model code
    assert slot == 5


def test_a_missing_instrument_raises_pyvisa_s_error(rm):
    with pytest.raises(pyvisa.VisaIOError) as caught:
        rm.visalib.open(rm.session, "VXI0::99::INSTR")
    assert caught.value.error_code == constants.StatusCode.error_resource_not_found
