"""PyVISA with libtmv72visa as its VISA library, on the simulated mainframe.

Run with TMV72_VISA_SIM naming sim/mainframe.yaml and TMV72VISA_LIBRARY the
library's path. PyVISA reaches the library through its resource objects
(open_resource and what a register-based VXI instrument offers), its
library-level calls and pyvisa-shell, as a user of Debian's python3-pyvisa
would.
"""

import os
import subprocess
import sys

import pyvisa
import pytest
from pyvisa import constants
from pyvisa.resources import VXIInstrument

A16 = constants.AddressSpace.a16
MODULE = "VXI0::24::INSTR"


@pytest.fixture(scope="module")
def rm():
    manager = pyvisa.ResourceManager(os.environ["TMV72VISA_LIBRARY"] + "@ivi")
    yield manager
    manager.close()


@pytest.fixture
def module(rm):
    resource = rm.open_resource(MODULE)
    yield resource
    resource.close()


def test_lists_the_vxi_instruments(rm):
    assert rm.list_resources("?*VXI[0-9]*::?*INSTR") == (
        "VXI0::0::INSTR", "VXI0::24::INSTR", "VXI0::32::INSTR")


def test_the_module_opens_as_a_vxi_instrument_that_says_what_it_is(module):
    assert isinstance(module, VXIInstrument)
    assert module.read_memory(A16, 0x02, 16) == 0x108   # the ТМВ72-10's model code
    assert module.read_memory(A16, 0x00, 16) == 0xFFFC  # register-based, A16 only, maker 0xFFC
    assert module.manufacturer_id == 0xFFC
    assert module.model_code == 0x108
    assert module.model_name == "TMV72-10"
    assert module.manufacturer_name == "VXI manufacturer 0xFFC"
    assert module.interface_type == constants.InterfaceType.vxi
    assert module.interface_number == 0
    assert module.resource_name == MODULE


def test_a_device_of_no_known_model_has_generic_names(rm):
    with rm.open_resource("VXI0::32::INSTR") as device:
        assert device.model_name == "VXI model 0x2A1"
        assert device.manufacturer_name == "VXI manufacturer 0xFFF"


@pytest.mark.parametrize("timeout", [500, 0, float("+inf"), 2000])
def test_the_timeout_is_kept_per_session(rm, module, timeout):
    module.timeout = timeout
    assert module.timeout == timeout
    with rm.open_resource(MODULE) as other:
        assert other.timeout == 2000  # a new session starts with VISA's default


def test_a_read_only_attribute_cannot_be_set(module):
    with pytest.raises(pyvisa.VisaIOError) as caught:
        module.set_visa_attribute(constants.ResourceAttribute.manufacturer_id, 1)
    assert caught.value.error_code == constants.StatusCode.error_attribute_read_only


# Registers that hold what is written: the offset register, the channel and
# the command time (TIME_HIGH, TIME_LOW: two consecutive words).
@pytest.mark.parametrize("offset,value", [(0x06, 0x1234), (0x08, 7), (0x0C, 0x0001)])
def test_write_memory_then_read_memory_round_trips(module, offset, value):
    module.write_memory(A16, offset, value, 16)
    assert module.read_memory(A16, offset, 16) == value


def test_move_out_then_move_in_round_trips(module):
    module.move_out(A16, 0x0C, 2, [0x0002, 0xBEEF], 16)
    assert module.move_in(A16, 0x0C, 2, 16) == [0x0002, 0xBEEF]
    assert module.move_in(A16, 0x00, 2, 16) == [0xFFFC, 0x0108]


@pytest.mark.parametrize("name,status", [
    ("VXI0::99::INSTR", constants.StatusCode.error_resource_not_found),
    ("GPIB-VXI0::24::INSTR", constants.StatusCode.error_resource_not_found),
    ("ASRL1::INSTR", constants.StatusCode.error_invalid_resource_name),
    ("VXI0::24::SOCKET", constants.StatusCode.error_invalid_resource_name),
])
def test_a_name_not_served_raises_pyvisa_s_error(rm, name, status):
    with pytest.raises(pyvisa.VisaIOError) as caught:
        rm.open_resource(name)
    assert caught.value.error_code == status


def test_resource_info_expands_the_short_names(rm):
    info = rm.resource_info("vxi::24")
    assert (info.interface_type, info.interface_board_number, info.resource_class,
            info.resource_name, info.alias) == (constants.InterfaceType.vxi, 0, "INSTR",
                                                MODULE, None)
    assert rm.resource_info("VXI0::MEMACC").resource_class == "MEMACC"
    assert rm.resource_info("VXI0::0::BACKPLANE").resource_class == "BACKPLANE"


def test_pyvisa_shell_lists_and_opens_the_module():
    env = dict(os.environ, PYVISA_LIBRARY=os.environ["TMV72VISA_LIBRARY"] + "@ivi")
    # pyvisa-shell's own entry point, fed its commands on standard input.
    shell = subprocess.run(
        [sys.executable, "-c", "from pyvisa.cmd_line_tools import visa_shell; visa_shell()"],
        input="list\nopen 1\nclose\nexit\n", capture_output=True, text=True, env=env,
        timeout=60)
    assert shell.returncode == 0, shell.stderr
    assert "( 1) VXI0::24::INSTR" in shell.stdout
    assert "VXI0::24::INSTR has been opened." in shell.stdout
    assert "The resource has been closed." in shell.stdout
