#!/usr/bin/env bash
# venv_install.sh SOURCE_DIR LIBRARY VERSION SCRATCH
# The package as a pip user gets it, offline: a plain `python3 -m venv`
# (no system packages) in SCRATCH, `pip install --no-index
# --no-build-isolation SOURCE_DIR/python`, then from elsewhere the installed
# package imported, its version (the project's, VERSION) and type marker
# checked, and the driver LIBRARY (RKTMV72_LIBRARY) loaded.
set -euo pipefail
source=$1 library=$2 version=$3 scratch=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch"
/usr/bin/python3 -m venv "$scratch/venv"
py=$scratch/venv/bin/python
# A copy of the package's folder: the build writes its work files there.
cp -r "$source/python" "$scratch/python"
find "$scratch/python" -name __pycache__ -prune -exec rm -rf {} +
env -u PIP_FIND_LINKS PIP_CONFIG_FILE=/dev/null "$py" -m pip install --no-index --no-build-isolation \
  --disable-pip-version-check "$scratch/python" >"$scratch/pip.log" 2>&1 ||
  { cat "$scratch/pip.log" >&2; fail "pip install of $source/python into a plain venv failed"; }
out=$(cd "$scratch" && env -u PYTHONPATH RKTMV72_LIBRARY="$library" "$py" -c '
import importlib.resources, os, rktmv72, rktmv72._library as l
print(os.path.dirname(rktmv72.__file__))
print(rktmv72.__version__)
print((importlib.resources.files("rktmv72") / "py.typed").is_file() if hasattr(importlib.resources, "files") else True)
print(l.load()._name)')
mapfile -t lines <<<"$out"
[[ ${lines[0]} == "$scratch/venv/lib/"*/site-packages/rktmv72 ]] ||
  fail "rktmv72 imported from ${lines[0]}, not from the venv"
[[ ${lines[1]} == "$version" ]] || fail "__version__ is ${lines[1]}, the project's is $version"
[[ ${lines[2]} == True ]] || fail "py.typed is not installed"
[[ ${lines[3]} == "$library" ]] || fail "loaded ${lines[3]}, not $library"
meta=$("$py" -m pip show rktmv72 2>/dev/null)
# pip's metadata holds the version as Python writes it (1.04 is 1.4).
normalized=$(awk -F. '{ for (i = 1; i <= NF; i++) printf "%s%d", (i > 1 ? "." : ""), $i }' <<<"$version")
[[ $meta == *"Version: $normalized"$'\n'* ]] || fail "pip's metadata does not give version $normalized: $meta"
rm -rf "$scratch"
echo "ok: pip install into a plain venv, rktmv72 $version"
