"""find_modules lists the ТМВ72-10 modules by the panel's rule."""

import subprocess
import sys

import pytest
import rktmv72
from rktmv72 import status
from rktmv72.discovery import board_of

from conftest import HERE, MAINFRAMES, SIM, child_env


@pytest.mark.parametrize("path, expected", [
    (SIM / "mainframe.yaml", [("VXI0::24::INSTR", 5, 0, 0, 24)]),
    (SIM / "two-modules.yaml", [("VXI0::24::INSTR", 5, 0, 0, 24), ("VXI0::40::INSTR", 9, 0, 0, 40)]),
    (MAINFRAMES / "others.yaml", []),
    (HERE / "mainframes" / "edges.yaml", [("VXI0::2::INSTR", 12, 0, 0, 2),
                                          ("GPIB-VXI0::24::INSTR", 4, 0, 0, 24),
                                          ("VXI12::30::INSTR", 1, 30, 12, 30)]),
], ids=lambda v: getattr(v, "name", None))
def test_lists_the_modules_in_search_order(mainframe, path, expected):
    mainframe.use(path)
    found = rktmv72.find_modules()
    assert [(m.resource, m.slot, m.mainframe, m.board, m.logical_address) for m in found] == expected


def test_a_record_prints_as_its_resource_and_opens_it(mainframe):
    (info,) = rktmv72.find_modules()
    assert str(info) == "VXI0::24::INSTR"
    assert "VXI0::24::INSTR" in repr([info])
    with info.open() as module:
        assert module.resource == "VXI0::24::INSTR"


def test_no_visa_is_an_error_not_an_empty_list(mainframe):
    mainframe.use(None)
    with pytest.raises(rktmv72.DriverError) as caught:
        rktmv72.find_modules()
    assert caught.value.status == status.VI_ERROR_LIBRARY_NFOUND
    assert caught.value.text == "Библиотека VISA не найдена"


@pytest.mark.parametrize("name, board", [
    ("VXI0::24::INSTR", 0), ("GPIB-VXI0::24::INSTR", 0), ("VXI12::3::INSTR", 12),
    ("VXI::1::INSTR", 0), ("VXI70000::1::INSTR", 70000 & 0xFFFF), ("VXI0", 0),
])
def test_board_number_from_the_name(name, board):
    assert board_of(name) == board


def test_from_a_fresh_process_with_the_mainframe_in_the_environment():
    out = subprocess.run(
        [sys.executable, "-c", "import rktmv72; print(rktmv72.find_modules())"],
        env=child_env(TMV72_VISA_SIM=str(SIM / "mainframe.yaml")),
        capture_output=True, text=True, check=True).stdout
    assert "VXI0::24::INSTR" in out


def test_a_missing_library_names_where_it_was_looked_for():
    run = subprocess.run(
        [sys.executable, "-c", "import rktmv72; rktmv72.find_modules()"],
        env=child_env(RKTMV72_LIBRARY="/nonexistent/librktmv72.so"),
        capture_output=True, text=True)
    assert run.returncode != 0
    assert "OSError: librktmv72 cannot be loaded" in run.stderr
    assert "/nonexistent/librktmv72.so: no such file" in run.stderr


DEAD = "vxi11://127.0.0.1:1/gpib0,9,0"


@pytest.mark.parametrize("controllers, beside, found", [
    # the simulated mainframe beside the dead controller still serves
    (DEAD, True, "VXI0::24::INSTR"),
    # nothing reached: the error, and still the controller named
    (DEAD, False, "DriverError"),
    # a control character in the URL is not passed on to the terminal
    ("vxi11://127.0.0.1:1/gpib0\x1b[31m", True, "VXI0::24::INSTR"),
], ids=["beside the simulator", "alone", "control character"])
def test_each_controller_not_reached_is_named_on_stderr(controllers, beside, found):
    extra = {"TMV72_GPIB_VXI": controllers, "TMV72_VISA_LIBRARY": ""}
    extra["TMV72_VISA_SIM"] = str(SIM / "mainframe.yaml") if beside else ""
    run = subprocess.run(
        [sys.executable, "-c",
         "import rktmv72\n"
         "try:\n    print([str(m) for m in rktmv72.find_modules()])\n"
         "except rktmv72.DriverError as e:\n    print('DriverError', e.status)\n"],
        env=child_env(**extra), capture_output=True, text=True, timeout=60)
    assert found in run.stdout, run.stderr
    named = [line for line in run.stderr.splitlines() if line.startswith("rktmv72: controller ")]
    assert len(named) == 1, run.stderr
    assert "\x1b" not in named[0]
    assert named[0].startswith("rktmv72: controller " + controllers.replace("\x1b", "?") + " not reached (")
    assert named[0].split("): ", 1)[1].strip(), "no reason: " + named[0]
