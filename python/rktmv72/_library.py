"""Finding and loading the driver library, librktmv72.

The driver needs its VISA library, libtmv72visa, which it names as a
dependency; the VISA functions are taken from the driver's own handle (the
loader searches a library's dependencies too), so discovery and the driver
always share one VISA and, on the simulated VXI system, one mainframe.

Where the driver is looked for, first match wins:

1. ``RKTMV72_LIBRARY``: the path of librktmv72.so (nothing else is tried);
2. the library folder of the tree this package was installed with by
   ``cmake --install`` (``_installed.py``, written then);
3. in a checkout, the build tree beside the source tree (``build/default``);
4. the system's: the soname librktmv72.so.1 through the loader's search (a
   Debian package's library, LD_LIBRARY_PATH), then the name that
   ctypes.util.find_library gives.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import glob
import os
import threading
from typing import Iterator, List, Optional

from . import _types as t

_SONAME = "librktmv72.so.1"
_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None


def _candidates() -> Iterator[str]:
    path = os.environ.get("RKTMV72_LIBRARY")
    if path:
        yield path
        return
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        from . import _installed  # type: ignore
    except ImportError:
        pass
    else:
        libdir = os.path.normpath(os.path.join(here, str(_installed.LIBDIR_FROM_PACKAGE)))
        yield os.path.join(libdir, _SONAME)
    top = os.path.normpath(os.path.join(here, "..", ".."))
    if os.path.isfile(os.path.join(top, "platform", "rktmv72.h")):
        build = os.path.join(top, "build", "default")
        yield from sorted(glob.glob(os.path.join(build, "lib", "**", _SONAME), recursive=True))
    yield _SONAME
    found = ctypes.util.find_library("rktmv72")
    if found and found != _SONAME:
        yield found


def _declare(lib: ctypes.CDLL) -> None:
    """Gives the C functions their argument and result types."""
    text = ctypes.c_char * t.TEXT_LEN
    flags = ctypes.c_int16 * t.CHANNELS
    words = ctypes.c_uint16 * t.CHANNELS
    S = t.ViStatus
    prototypes = {
        # the driver
        "rktmv72_init": (S, [ctypes.c_char_p, t.ViBoolean, t.ViBoolean, ctypes.POINTER(t.ViSession)]),
        "rktmv72_close": (S, [t.ViSession]),
        "rktmv72_reset": (S, [t.ViSession]),
        "rktmv72_self_test": (S, [t.ViSession, ctypes.POINTER(ctypes.c_int16), text]),
        "rktmv72_revision_query": (S, [t.ViSession, text, text]),
        "rktmv72_error_message": (S, [t.ViSession, S, text]),
        "rktmv72_set_cmd_time": (S, [t.ViSession, ctypes.c_int16, ctypes.c_double]),
        "rktmv72_start": (S, [t.ViSession, flags]),
        "rktmv72_command": (S, [t.ViSession, ctypes.c_int16, ctypes.c_double]),
        "rktmv72_group_command": (S, [t.ViSession, ctypes.c_double, flags]),
        "rktmv72_manual_cmd": (S, [t.ViSession, ctypes.c_int16, ctypes.c_int16]),
        "rktmv72_manual_group_cmd": (S, [t.ViSession, ctypes.c_int16, flags]),
        "rktmv72_state": (S, [t.ViSession, words]),
        # VISA, for discovery
        "viOpenDefaultRM": (S, [ctypes.POINTER(t.ViSession)]),
        "viFindRsrc": (S, [t.ViSession, ctypes.c_char_p, ctypes.POINTER(t.ViSession),
                           ctypes.POINTER(ctypes.c_uint32), ctypes.c_char * t.FIND_BUFLEN]),
        "viFindNext": (S, [t.ViSession, ctypes.c_char * t.FIND_BUFLEN]),
        "viOpen": (S, [t.ViSession, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_uint32,
                       ctypes.POINTER(t.ViSession)]),
        "viClose": (S, [t.ViSession]),
        "viGetAttribute": (S, [t.ViSession, ctypes.c_uint32, ctypes.c_void_p]),
    }
    for name, (restype, argtypes) in prototypes.items():
        fn = getattr(lib, name)
        fn.restype = restype
        fn.argtypes = argtypes
    # our own VISA's account of the command modules' controllers, when the
    # driver runs on it
    try:
        fn = lib.tmv72visa_controller
    except AttributeError:
        return
    fn.restype = ctypes.c_int
    fn.argtypes = [ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                   ctypes.c_size_t]


def load() -> ctypes.CDLL:
    """The driver library, loaded and typed once per process.

    Raises OSError naming every place looked at when it cannot be loaded.
    """
    global _library
    with _lock:
        if _library is None:
            tried: List[str] = []
            for candidate in _candidates():
                if os.sep in candidate and not os.path.exists(candidate):
                    tried.append(candidate + ": no such file")
                    continue
                try:
                    lib = ctypes.CDLL(candidate)
                except OSError as error:
                    tried.append(str(error))
                    continue
                _declare(lib)
                _library = lib
                break
            else:
                if not os.environ.get("RKTMV72_LIBRARY") and ctypes.util.find_library("rktmv72") is None:
                    tried.append("ctypes.util.find_library('rktmv72'): not found")
                raise OSError("librktmv72 cannot be loaded; looked at, in turn:\n  "
                              + "\n  ".join(tried)
                              + "\nInstall Debian's librktmv72-1 or set RKTMV72_LIBRARY "
                                "to the library's path.")
        return _library
