"""Finding and loading the driver library, librktmv72 (rktmv72.dll on Windows).

The driver needs its VISA library, libtmv72visa (tmv72visa.dll), which it
names as a dependency; the VISA functions are taken from the library the
driver itself was bound to, so discovery and the driver always share one
VISA and, on the simulated VXI system, one mainframe. On Linux that is the
driver's own handle (the loader searches a library's dependencies too); on
Windows, where a handle gives only its own DLL's exports, it is
tmv72visa.dll opened by name once the driver is loaded, which is the copy
already in the process.

Where the driver is looked for, first match wins:

1. ``RKTMV72_LIBRARY``: the path of librktmv72.so (nothing else is tried);
2. the library folder of the tree this package was installed with by
   ``cmake --install`` (``_installed.py``, written then);
3. in a checkout, the build tree beside the source tree (``build/default``);
4. the system's: the soname librktmv72.so.1 through the loader's search (a
   Debian package's library, LD_LIBRARY_PATH), then the name that
   ctypes.util.find_library gives.

On Windows the same order, with rktmv72.dll:

1. ``RKTMV72_LIBRARY``: the path of rktmv72.dll (nothing else is tried);
2. the ``bin`` folder of the tree this package was installed with;
3. in a checkout, ``build/windows/bin``;
4. the system's: the path ctypes.util.find_library gives (it searches
   PATH), then the name rktmv72.dll through Windows' own search (which,
   from Python 3.8, leaves out PATH and the working directory).

A DLL found by its path is loaded by its full path with its own folder
made searchable for its dependency tmv72visa.dll: by os.add_dll_directory
(Python 3.8 and later; the folder stays added while the driver is loaded,
that is, for the process), or on Python 3.7, which lacks it, by
LoadLibraryExW with LOAD_WITH_ALTERED_SEARCH_PATH. The working directory is
never added.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import glob
import os
import threading
from typing import Any, Iterator, List, Optional, Tuple, Union

from . import _types as t

_SONAME = "librktmv72.so.1"
_lock = threading.Lock()
_library: Optional[Union[ctypes.CDLL, "_DriverAndVisa"]] = None

_DLL = "rktmv72.dll"
_VISA_DLL = "tmv72visa.dll"
# LoadLibraryExW's flag that searches the loaded DLL's own folder first for
# its dependencies (Python 3.7's ctypes passes none)
_LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008
# os.add_dll_directory's handle of the driver's folder, kept while the driver
# is loaded: closing it would take the folder out of the search again
_dll_directory: Any = None


def _installed_folder(name: str) -> Optional[str]:
    """The folder of the tree the package was installed with that
    _installed.py names (`name`: LIBDIR_FROM_PACKAGE, BINDIR_FROM_PACKAGE);
    None when the package was not installed by the build."""
    try:
        from . import _installed  # type: ignore
    except ImportError:
        return None
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, str(getattr(_installed, name))))


def _checkout() -> Optional[str]:
    """The top of the source tree the package is run from, if it is."""
    top = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    return top if os.path.isfile(os.path.join(top, "platform", "rktmv72.h")) else None


def _candidates() -> Iterator[str]:
    path = os.environ.get("RKTMV72_LIBRARY")
    if path:
        yield path
        return
    libdir = _installed_folder("LIBDIR_FROM_PACKAGE")
    if libdir is not None:
        yield os.path.join(libdir, _SONAME)
    top = _checkout()
    if top is not None:
        build = os.path.join(top, "build", "default")
        yield from sorted(glob.glob(os.path.join(build, "lib", "**", _SONAME), recursive=True))
    yield _SONAME
    found = ctypes.util.find_library("rktmv72")
    if found and found != _SONAME:
        yield found


def _windows_candidates(tried: List[str]) -> Iterator[str]:
    """Where rktmv72.dll is looked for on Windows, in turn: paths, then the
    bare name. A place with nothing to try is noted in `tried`."""
    path = os.environ.get("RKTMV72_LIBRARY")
    if path:
        yield path
        return
    bindir = _installed_folder("BINDIR_FROM_PACKAGE")
    if bindir is not None:
        yield os.path.join(bindir, _DLL)
    top = _checkout()
    if top is not None:
        yield os.path.join(top, "build", "windows", "bin", _DLL)
    found = ctypes.util.find_library("rktmv72")
    if found:
        # a path, relative when PATH names the working directory: made
        # absolute so that it is loaded as the file found
        yield os.path.abspath(found)
    else:
        tried.append("ctypes.util.find_library('rktmv72'): not found on PATH")
    yield _DLL


class _DriverAndVisa:
    """The driver's functions, and its VISA's from the VISA library it was
    bound to: on Windows a DLL's handle gives only its own exports."""

    def __init__(self, driver: ctypes.CDLL, visa: ctypes.CDLL) -> None:
        self._driver = driver
        self._visa = visa
        self._name = driver._name

    def __getattr__(self, name: str) -> Any:
        if name.startswith("_"):
            raise AttributeError(name)
        try:
            return getattr(self._driver, name)
        except AttributeError:
            return getattr(self._visa, name)


def _open_dll(path: str) -> Tuple[ctypes.CDLL, Any]:
    """A DLL by its full path, its folder searched for its dependencies; with
    the os.add_dll_directory handle that keeps the folder searched (None
    when nothing was added)."""
    if not hasattr(os, "add_dll_directory"):
        # Python 3.7: its LoadLibraryW would not look beside the DLL
        kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)  # type: ignore[attr-defined]
        load_library = kernel32.LoadLibraryExW
        load_library.restype = ctypes.c_void_p
        load_library.argtypes = [ctypes.c_wchar_p, ctypes.c_void_p, ctypes.c_uint32]
        handle = load_library(path, None, _LOAD_WITH_ALTERED_SEARCH_PATH)
        if not handle:
            raise ctypes.WinError(ctypes.get_last_error())  # type: ignore[attr-defined]
        return ctypes.CDLL(path, handle=handle), None
    folder = os.path.dirname(path)
    added = None
    if os.path.normcase(folder) != os.path.normcase(os.getcwd()):
        added = os.add_dll_directory(folder)  # type: ignore[attr-defined]
    try:
        return ctypes.CDLL(path), added
    except OSError:
        if added is not None:
            added.close()
        raise


def _load_windows() -> _DriverAndVisa:
    global _dll_directory
    tried: List[str] = []
    for candidate in _windows_candidates(tried):
        is_path = bool(os.path.dirname(candidate))
        added = None
        if is_path:
            candidate = os.path.abspath(candidate)
            if not os.path.exists(candidate):
                tried.append(candidate + ": no such file")
                continue
        try:
            if is_path:
                driver, added = _open_dll(candidate)
            else:
                driver = ctypes.CDLL(candidate)
        except OSError as error:
            why = str(error) if candidate in str(error) else candidate + ": " + str(error)
            if is_path and not os.path.exists(os.path.join(os.path.dirname(candidate), _VISA_DLL)):
                why += " (" + _VISA_DLL + ", which it needs, is not beside it)"
            tried.append(why)
            continue
        try:
            # by name: the copy the driver was bound to, already in the process
            visa = ctypes.CDLL(_VISA_DLL)
        except OSError as error:
            if added is not None:
                added.close()
            tried.append(candidate + ": loaded, but its " + _VISA_DLL + " cannot be opened: "
                         + str(error))
            continue
        lib = _DriverAndVisa(driver, visa)
        _declare(lib)  # type: ignore[arg-type]
        _dll_directory = added
        return lib
    raise OSError(_DLL + " cannot be loaded; looked at, in turn:\n  "
                  + "\n  ".join(tried)
                  + "\nPut the folder holding rktmv72.dll and tmv72visa.dll (an install's bin) "
                    "on PATH or set RKTMV72_LIBRARY to rktmv72.dll's path.")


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


def load() -> Union[ctypes.CDLL, _DriverAndVisa]:
    """The driver library, loaded and typed once per process.

    Raises OSError naming every place looked at when it cannot be loaded.
    """
    global _library
    with _lock:
        if _library is None and os.name == "nt":
            _library = _load_windows()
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
