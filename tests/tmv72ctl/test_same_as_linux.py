"""tmv72ctl.exe under Wine prints what the Linux tmv72ctl prints.

TMV72CTL runs the Windows program, TMV72CTL_LINUX the Linux build's; each
line of their output and their exit status must be the same (Windows ends
its lines with CR LF). Run by the Windows build's tests alone.
"""

import os
import pathlib
import subprocess

import pytest

pytestmark = pytest.mark.skipif("TMV72CTL_LINUX" not in os.environ,
                                reason="the Windows build's test: TMV72CTL_LINUX names the Linux program")

ROOT = pathlib.Path(__file__).resolve().parents[2]
SIM = ROOT / "sim"


def run(program, args, mainframe):
    environment = {k: v for k, v in os.environ.items() if not k.startswith(("TMV72_VISA", "TMV72_GPIB_VXI"))}
    environment["TMV72_GPIB_VXI"] = ""
    environment["TMV72_VISA_SIM"] = str(mainframe)
    done = subprocess.run([program, *args], env=environment, capture_output=True, timeout=120)
    lines = lambda data: data.decode("utf-8").replace("\r\n", "\n").splitlines()
    return done.returncode, lines(done.stdout), lines(done.stderr)


@pytest.mark.parametrize("args, mainframe", [
    (["--json", "list", "command", "3", "0.5", "state"], SIM / "mainframe.yaml"),
    (["list", "on", "4", "group", "1,2", "50", "state"], SIM / "mainframe.yaml"),
    (["--json", "--slot", "9", "selftest", "about"], SIM / "two-modules.yaml"),
    (["--json", "command", "11", "1"], SIM / "mainframe.yaml"),          # exit 2: no channel 11
    (["command", "3", "100.5"], SIM / "mainframe.yaml"),                 # exit 2: time out of range
    (["--resource", "VXI0::99::INSTR", "state"], SIM / "mainframe.yaml"),  # exit 1: no such module
    (["--json", "list"], ROOT / "tests" / "scenarios" / "mainframes" / "faulty.yaml"),
], ids=["timed command", "chained", "self-test", "bad channel", "bad time", "no module", "faulty"])
def test_prints_what_linux_prints(args, mainframe):
    windows = run(os.environ["TMV72CTL"], args, mainframe)
    linux = run(os.environ["TMV72CTL_LINUX"], args, mainframe)
    assert windows == linux
