"""Finding and loading the driver library, librktmv72.

The driver needs its VISA library, libtmv72visa, which it names as a
dependency; the VISA functions are taken from the driver's own handle (the
loader searches a library's dependencies too), so discovery and the driver
always share one VISA and, on the simulated VXI system, one mainframe.

Where the driver is looked for, first match wins:

1. ``RKTMV72_LIBRARY``: the path of librktmv72.so;
2. the library folder of the tree this package is installed in
   (``_installed.py``, written when the package is installed);
3. the build tree next to the source tree (``build/default``, its library
   folder), so that the package works from a checkout;
4. the system loader's search, by the library's name.
"""

import ctypes
import glob
import os
import threading

from . import _types as t

_SONAMES = ("librktmv72.so.1", "librktmv72.so")
_lock = threading.Lock()
_library = None


def _candidates():
    path = os.environ.get("RKTMV72_LIBRARY")
    if path:
        yield path
        return
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        from . import _installed
    except ImportError:
        _installed = None
    if _installed is not None:
        libdir = os.path.normpath(os.path.join(here, _installed.LIBDIR_FROM_PACKAGE))
        for name in _SONAMES:
            yield os.path.join(libdir, name)
    build = os.path.normpath(os.path.join(here, "..", "..", "build", "default"))
    yield from sorted(glob.glob(os.path.join(build, "lib", "**", "librktmv72.so"), recursive=True))
    yield os.path.join(build, "bin", "librktmv72.so")
    yield from _SONAMES


def _declare(lib):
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


def load():
    """The driver library, loaded and typed once per process.

    Raises OSError naming every place looked at when it cannot be loaded.
    """
    global _library
    with _lock:
        if _library is None:
            tried = []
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
                raise OSError("librktmv72 cannot be loaded (set RKTMV72_LIBRARY to its path):\n  "
                              + "\n  ".join(tried))
        return _library
