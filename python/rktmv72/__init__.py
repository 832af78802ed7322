"""Driving ТМВ72-10 command modules from Python.

A thin layer over the module's driver library, librktmv72 (loaded with
ctypes), and its VISA::

    import rktmv72
    for info in rktmv72.find_modules():
        with rktmv72.Module(info.resource) as module:
            module.command(3, 0.5)        # channel 3 on for half a second
            print(module.states())        # [0, 0, 1, 0, 0, 0, 0, 0, 0, 0]

Failures raise :class:`DriverError`, which carries the status code and the
driver's Russian text. On the simulated VXI system (``TMV72_VISA_SIM``) the
mainframe lives in this process.
"""

from ._types import CHANNELS
from ._version import __version__
from .discovery import ModuleInfo, find_modules
from .module import Module, Revision, SelfTest
from .status import DriverError, DriverWarning

__all__ = ["__version__", "find_modules", "ModuleInfo", "Module", "SelfTest", "Revision",
           "DriverError", "DriverWarning", "CHANNELS"]
