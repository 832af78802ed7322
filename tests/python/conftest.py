"""The package from the source tree, on a simulated mainframe chosen per test.

The library is the build tree's (RKTMV72_LIBRARY, set by the test command);
the simulated VXI system runs inside this process on a manual clock that
only the test moves.
"""

import ctypes
import os
import pathlib
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))

import rktmv72  # noqa: E402
from rktmv72 import _library  # noqa: E402

SIM = ROOT / "sim"
MAINFRAMES = ROOT / "tests" / "scenarios" / "mainframes"
HERE = pathlib.Path(__file__).resolve().parent


class Mainframe:
    def __init__(self, lib):
        self._lib = lib

    def use(self, path):
        """From now on VISA is the simulated system of `path` (None: no VISA)."""
        self._lib.tmv72visa_use_simulator_only(None if path is None else str(path).encode())
        self._lib.tmv72visa_sim_manual_clock(1)

    def advance(self, seconds):
        self._lib.tmv72visa_sim_advance(float(seconds))


@pytest.fixture
def mainframe():
    lib = _library.load()
    lib.tmv72visa_use_simulator_only.argtypes = [ctypes.c_char_p]
    lib.tmv72visa_sim_advance.argtypes = [ctypes.c_double]
    frame = Mainframe(lib)
    frame.use(SIM / "mainframe.yaml")
    yield frame
    lib.tmv72visa_reset()


@pytest.fixture
def module(mainframe):
    with rktmv72.Module("VXI0::24::INSTR", reset=True) as m:
        yield m


def child_env(**extra):
    env = dict(os.environ)
    env["PYTHONPATH"] = str(ROOT / "python")
    env.update(extra)
    return env
