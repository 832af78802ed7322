"""Finding rktmv72.dll on Windows, with Windows stood in: os.name, the
loader (ctypes.CDLL, os.add_dll_directory, kernel32's LoadLibraryExW),
ctypes.util.find_library over a PATH, and the places the package looks at
laid out in a temporary folder."""

import ctypes
import ctypes.util
import os
import sys
import types

import pytest

from rktmv72 import _library

# where each place's rktmv72.dll lies, under the temporary folder
PLACES = {
    "env": "env",
    "installed": os.path.join("prefix", "bin"),
    "build": os.path.join("src", "build", "windows", "bin"),
    "path": "path",
}


def could_not_find(name):
    return ("Could not find module '%s' (or one of its dependencies). "
            "Try using the full path with constructor syntax." % name)


class Function:
    def __init__(self, dll):
        self.dll = dll
        self.restype = None
        self.argtypes = None


class Dll:
    """A loaded DLL that exports the functions whose names start with one of
    `exports`."""

    def __init__(self, name, exports):
        self._name = name
        self._exports = exports

    def __getattr__(self, name):
        if not name.startswith(self._exports):
            raise AttributeError(name)
        function = Function(os.path.basename(self._name))
        setattr(self, name, function)
        return function


class Windows:
    """Windows' loader as far as the search meets it: a DLL loads by its
    path when tmv72visa.dll lies beside it, by the bare name when the system
    has it; tmv72visa.dll by name once a driver bound to it is in."""

    def __init__(self, root, system_has_driver):
        self.root = root
        self.system_has_driver = system_has_driver
        self.events = []
        self.driver_in = False

    def place(self, path):
        if not os.path.dirname(path):
            return path
        folder = os.path.relpath(os.path.dirname(path), self.root)
        return next(key for key, there in PLACES.items() if there == folder)

    def _can_load(self, path):
        if os.path.dirname(path):
            assert os.path.isabs(path), path + " loaded by a relative path"
            return os.path.exists(os.path.join(os.path.dirname(path), "tmv72visa.dll"))
        return self.system_has_driver

    def cdll(self, name, handle=None, **ignored):
        if name == "tmv72visa.dll":
            self.events.append("load tmv72visa.dll")
            if not self.driver_in:
                raise FileNotFoundError(could_not_find(name))
            return Dll(name, ("vi", "tmv72visa_"))
        if handle is None:
            self.events.append("load " + self.place(name))
            if not self._can_load(name):
                raise FileNotFoundError(could_not_find(name))
        else:
            self.events.append("wrap " + self.place(name))
        self.driver_in = True
        return Dll(name, ("rktmv72_",))

    def add_dll_directory(self, folder):
        assert os.path.isabs(folder)
        assert folder != os.getcwd(), "the working directory made searchable"
        key = self.place(os.path.join(folder, "rktmv72.dll"))
        self.events.append("add " + key)
        windows = self

        class Added:
            place = key
            closed = False

            def close(self):
                windows.events.append("close " + key)
                self.closed = True
        return Added()

    def kernel32(self, name, use_last_error=False):
        assert name == "kernel32" and use_last_error

        def load_library_ex(path, file, flags):
            self.events.append("LoadLibraryExW %s %#x" % (self.place(path), flags))
            assert file is None
            return 0x7FF0000 if self._can_load(path) else 0
        return types.SimpleNamespace(LoadLibraryExW=load_library_ex)


CASES = [
    # (id, python, RKTMV72_LIBRARY, the DLLs laid out, installed and checkout,
    #  PATH, the system has rktmv72.dll, what the loader is asked, the error)
    ("RKTMV72_LIBRARY alone", (3, 8), "env", {"env": "ok", "installed": "ok"}, True, ["path"], True,
     ["add env", "load env", "load tmv72visa.dll"], None),
    ("RKTMV72_LIBRARY missing: nothing else tried", (3, 8), "env", {"installed": "ok"}, True,
     ["path"], True, [], ["{env}: no such file"]),
    ("RKTMV72_LIBRARY a bare name: no folder added", (3, 8), "rktmv72.dll", {"installed": "ok"},
     True, ["path"], True, ["load rktmv72.dll", "load tmv72visa.dll"], None),
    ("the installed tree's bin first", (3, 8), None,
     {"installed": "ok", "build": "ok", "path": "ok"}, True, ["path"], True,
     ["add installed", "load installed", "load tmv72visa.dll"], None),
    ("a DLL without tmv72visa.dll beside it: its folder taken out again", (3, 8), None,
     {"installed": "alone", "build": "ok"}, True, ["path"], True,
     ["add installed", "load installed", "close installed", "add build", "load build",
      "load tmv72visa.dll"], None),
    ("not installed, no checkout: PATH", (3, 8), None, {"path": "ok"}, False, ["path"], True,
     ["add path", "load path", "load tmv72visa.dll"], None),
    ("then Windows' own search by name", (3, 8), None, {}, True, ["path"], True,
     ["load rktmv72.dll", "load tmv72visa.dll"], None),
    ("PATH names the working directory: loaded by full path, no folder added", (3, 8), None,
     {"path": "ok"}, False, [""], False, ["load path", "load tmv72visa.dll"], None),
    ("nowhere: every place with why", (3, 8), None, {"installed": "alone", "path": "alone"}, True,
     ["path"], False,
     ["add installed", "load installed", "close installed", "add path", "load path", "close path",
      "load rktmv72.dll"],
     [could_not_find("{installed}") + " (tmv72visa.dll, which it needs, is not beside it)",
      "{build}: no such file",
      could_not_find("{path}") + " (tmv72visa.dll, which it needs, is not beside it)",
      could_not_find("rktmv72.dll")]),
    ("nowhere, nothing on PATH", (3, 8), None, {}, False, ["path"], False,
     ["load rktmv72.dll"],
     ["ctypes.util.find_library('rktmv72'): not found on PATH", could_not_find("rktmv72.dll")]),
    ("Python 3.7: loaded with its folder searched first", (3, 7), None, {"build": "ok"}, True,
     ["path"], True, ["LoadLibraryExW build 0x8", "wrap build", "load tmv72visa.dll"], None),
    ("Python 3.7: a DLL without tmv72visa.dll beside it", (3, 7), None, {"build": "alone"}, True,
     ["path"], False, ["LoadLibraryExW build 0x8", "load rktmv72.dll"],
     ["{installed}: no such file",
      "{build}: [WinError 126] The specified module could not be found."
      " (tmv72visa.dll, which it needs, is not beside it)",
      "ctypes.util.find_library('rktmv72'): not found on PATH",
      could_not_find("rktmv72.dll")]),
]


@pytest.mark.parametrize("python, env, dlls, tree, path, system, events, error",
                         [case[1:] for case in CASES], ids=[case[0] for case in CASES])
def test_where_rktmv72_dll_is_looked_for(tmp_path, monkeypatch, python, env, dlls, tree, path,
                                         system, events, error):
    root = str(tmp_path)
    where = {key: os.path.join(root, there, "rktmv72.dll") for key, there in PLACES.items()}
    for key, state in dlls.items():
        os.makedirs(os.path.dirname(where[key]))
        open(where[key], "wb").close()
        if state == "ok":
            open(os.path.join(os.path.dirname(where[key]), "tmv72visa.dll"), "wb").close()
    package = os.path.join(root, "src", "python", "rktmv72")
    os.makedirs(package)
    monkeypatch.setattr(_library, "__file__", os.path.join(package, "_library.py"))
    installed = None
    if tree:
        os.makedirs(os.path.join(root, "src", "platform"))
        open(os.path.join(root, "src", "platform", "rktmv72.h"), "w").close()
        installed = types.ModuleType("rktmv72._installed")
        installed.BINDIR_FROM_PACKAGE = os.path.relpath(
            os.path.join(root, PLACES["installed"]), package)
    monkeypatch.setitem(sys.modules, "rktmv72._installed", installed)
    if env is None:
        monkeypatch.delenv("RKTMV72_LIBRARY", raising=False)
    else:
        monkeypatch.setenv("RKTMV72_LIBRARY", where.get(env, env))
    # PATH's "" entry is the working directory
    monkeypatch.chdir(os.path.join(root, PLACES["path"]) if "" in path else root)

    def find_library(name):
        for folder in path:
            found = os.path.join(root if folder else "", folder, name + ".dll")
            if os.path.isfile(found):
                return found
        return None

    windows = Windows(root, system)
    monkeypatch.setattr(ctypes, "CDLL", windows.cdll)
    monkeypatch.setattr(ctypes.util, "find_library", find_library)
    if python >= (3, 8):
        monkeypatch.setattr(os, "add_dll_directory", windows.add_dll_directory, raising=False)
    else:
        monkeypatch.delattr(os, "add_dll_directory", raising=False)
        monkeypatch.setattr(ctypes, "WinDLL", windows.kernel32, raising=False)
        monkeypatch.setattr(ctypes, "get_last_error", lambda: 126, raising=False)
        monkeypatch.setattr(ctypes, "WinError", lambda code: OSError(
            "[WinError %d] The specified module could not be found." % code), raising=False)
    monkeypatch.setattr(_library, "_library", None)
    monkeypatch.setattr(_library, "_dll_directory", None)

    def load():
        # os.name only around the search: pathlib, which pytest reports
        # with, goes by it too
        with monkeypatch.context() as nt:
            nt.setattr(os, "name", "nt")
            nt.setattr(sys, "platform", "win32")
            return _library.load()

    if error is None:
        lib = load()
        assert windows.events == events
        # the VISA functions come from the tmv72visa.dll the driver is bound to
        assert lib.rktmv72_init.dll == "rktmv72.dll"
        assert lib.viOpenDefaultRM.dll == "tmv72visa.dll"
        assert lib.viOpenDefaultRM.argtypes is not None
        added = [event.split()[1] for event in events if event.startswith("add ")]
        kept = _library._dll_directory
        if added:
            assert kept is not None and kept.place == added[-1] and not kept.closed
        else:
            assert kept is None
    else:
        with pytest.raises(OSError) as raised:
            load()
        assert windows.events == events
        lines = str(raised.value).splitlines()
        assert lines[0] == "rktmv72.dll cannot be loaded; looked at, in turn:"
        assert lines[1:-1] == ["  " + line.format(**where) for line in error]
        assert "RKTMV72_LIBRARY" in lines[-1]
        assert _library._library is None and _library._dll_directory is None
