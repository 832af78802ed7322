"""PyVISA with libtmv72visa as its VISA library, reaching the bundled
mainframe through a GPIB-VXI command module behind the test gateway
(TMV72_GATEWAY names tmv72-gateway) on loopback: the command-module back end
as a user of Debian's python3-pyvisa meets it.
"""

import os
import pathlib
import subprocess

import pyvisa
import pytest
from pyvisa import constants
from pyvisa.resources import VXIInstrument

ROOT = pathlib.Path(__file__).resolve().parents[3]
# PyVISA has no class of its own for a GPIB-VXI instrument: it is asked for
# the register-based one a VXI instrument gets.
AS_VXI = {"resource_pyclass": VXIInstrument}
A16 = constants.AddressSpace.a16
MODULE = "GPIB-VXI0::24::INSTR"


@pytest.fixture(scope="module")
def rm():
    gateway = subprocess.Popen([os.environ["TMV72_GATEWAY"], "--mainframe", str(ROOT / "sim" / "mainframe.yaml")],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    printed = {}
    while "prologix-tcp" not in printed:
        line = gateway.stdout.readline()
        assert line, "the gateway ended before it was ready: " + gateway.stderr.read()
        key, value = line.split(None, 1)
        printed[key] = value.strip()
    # read by the library when PyVISA opens its resource manager
    os.environ["TMV72_GPIB_VXI"] = "vxi11://127.0.0.1:%s/gpib0,9,0" % printed["portmapper"]
    manager = pyvisa.ResourceManager(os.environ["TMV72VISA_LIBRARY"] + "@ivi")
    yield manager
    manager.close()
    gateway.kill()
    gateway.wait()


def test_lists_the_devices_behind_the_command_module(rm):
    assert rm.list_resources("?*VXI[0-9]*::?*INSTR") == (
        "GPIB-VXI0::0::INSTR", MODULE, "GPIB-VXI0::32::INSTR")


def test_the_module_reads_its_model_code_and_answers_its_attributes(rm):
    with rm.open_resource(MODULE, **AS_VXI) as module:
        assert module.read_memory(A16, 0x02, 16) == 0x108
        assert module.model_code == 0x108
        assert module.manufacturer_id == 0xFFC
        assert module.interface_type == constants.InterfaceType.gpib_vxi
        assert module.resource_name == MODULE


def test_a_command_written_switches_the_channel_on(rm):
    with rm.open_resource(MODULE, **AS_VXI) as module:
        module.write_memory(A16, 0x0A, 1 << 2, 16)  # the mask: channel 3
        module.write_memory(A16, 0x10, 0x0005, 16)  # switch the masked channels on
        assert module.read_memory(A16, 0x12, 16) == 0  # the command's outcome: done
        assert module.read_memory(A16, 0x18 + 2 * 2, 16) == 1  # channel 3's state
