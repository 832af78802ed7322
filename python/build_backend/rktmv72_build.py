"""setuptools' build backend, with one addition for offline builds.

setuptools makes wheels with the ``wheel`` package, which a plain
``python3 -m venv`` environment lacks. With ``--no-build-isolation`` nothing
installs it, so when it cannot be imported the wheel that Debian ships
(python3-wheel-whl, /usr/share/python-wheels) is put on the path. Everything
else is setuptools.build_meta unchanged.
"""

import glob
import sys

try:
    import wheel  # noqa: F401
except ImportError:
    _found = sorted(glob.glob("/usr/share/python-wheels/wheel-*.whl"))
    if not _found:
        raise ImportError(
            "building rktmv72 needs the Python package 'wheel', and neither this "
            "environment nor /usr/share/python-wheels has it: install Debian's "
            "python3-wheel-whl, or `pip install wheel`, or build without "
            "--no-build-isolation") from None
    sys.path.append(_found[-1])

from setuptools.build_meta import *  # noqa: E402,F401,F403
