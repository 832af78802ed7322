#!/usr/bin/env bash
# installed_sdk.sh prefix BUILD_DIR SOURCE_DIR CTL
# installed_sdk.sh deb DEBS SOURCE_DIR CTL
# The installed tree as another project uses it: the example built with
# pkg-config and with CMake, the Python package, and tmv72ctl (CTL is ON when
# it is built), each on the bundled simulated mainframe.
#   prefix: `cmake --install --prefix`, then the tree is moved elsewhere
#           (everything must find its prefix from its own place);
#   deb:    the driver's packages in DEBS (the two libraries, tmv72ctl,
#           librktmv72-dev and python3-rktmv72, not the panel), unpacked
#           together with dpkg-deb -x.
set -euo pipefail
mode=$1 build=$2 source=$3 ctl=$4
python=/usr/bin/python3

fail() { echo "installed_sdk: $*" >&2; exit 1; }
# Outside the build tree, which other tests scan; kept when a check fails.
scratch=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/tmv72-sdk-$mode.XXXXXX")")
case "$mode" in
  prefix)
    cmake --install "$build" --prefix "$scratch/installed" >/dev/null
    mv "$scratch/installed" "$scratch/moved"
    prefix=$scratch/moved
    ;;
  deb)
    for package in libtmv72visa1 librktmv72-1 tmv72ctl librktmv72-dev python3-rktmv72; do
      debs=("$build"/${package}_*.deb)
      [[ -f ${debs[0]} ]] || fail "no ${package}_*.deb made"
      dpkg-deb -x "${debs[0]}" "$scratch/tree"
    done
    python_deb=("$build"/python3-rktmv72_*_all.deb)
    [[ -f ${python_deb[0]} ]] || fail "python3-rktmv72 is not Architecture: all"
    contents=$(dpkg-deb -c "${python_deb[0]}")
    [[ $contents == *" ./usr/lib/python3/dist-packages/rktmv72/module.py"* ]] ||
      fail "python3-rktmv72 does not hold the package in /usr/lib/python3/dist-packages"
    prefix=$scratch/tree/usr
    ;;
  *) fail "unknown mode $mode" ;;
esac
export TMV72_VISA_SIM=$source/sim/mainframe.yaml
unset TMV72_VISA_LIBRARY RKTMV72_LIBRARY PYTHONPATH LD_LIBRARY_PATH

expect() { # expect TEXT OUTPUT: OUTPUT holds TEXT
  [[ "$2" == *"$1"* ]] || fail "expected '$1' in: $2"
}

pcdir=$(dirname "$(find "$prefix" -name rktmv72.pc)")
libdir=$(dirname "$pcdir")
[[ -n "$pcdir" ]] || fail "rktmv72.pc not installed"

# pkg-config, and the example as strict C99.
pc() { PKG_CONFIG_PATH=$pcdir pkg-config "$@"; }
[[ $(realpath "$(pc --variable=includedir rktmv72)") == "$prefix/include" ]] ||
  fail "rktmv72.pc: includedir $(pc --variable=includedir rktmv72) is not $prefix/include"
[[ $(realpath "$(pc --variable=libdir rktmv72)") == "$libdir" ]] ||
  fail "rktmv72.pc: libdir $(pc --variable=libdir rktmv72) is not $libdir"
flags=$(pc --cflags --libs rktmv72)
cc -std=c99 -Wall -Wextra -Werror -pedantic "$source/examples/list_and_command.c" \
  $flags -o "$scratch/example-pc"
out=$(LD_LIBRARY_PATH=$libdir "$scratch/example-pc")
expect "VXI0::24::INSTR (slot 5)" "$out"
expect "states: 0 0 1 0 0 0 0 0 0 0" "$out"

# CMake: find_package(rktmv72) and its imported target.
cmake -S "$prefix/share/doc/librktmv72-dev/examples" -B "$scratch/example-cmake" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/example-cmake" >/dev/null
out=$("$scratch/example-cmake/list_and_command" VXI0::24::INSTR)
expect "VXI0::24::INSTR: channel 3 on for 0.5 s; states: 0 0 1 0 0 0 0 0 0 0" "$out"

# The Python package finds the installed driver by itself: beside it in an
# installed tree, by its soname from the Debian package (in the loader's
# path, as the system's library folder is once installed).
loader_path=
if [[ $mode == deb ]]; then loader_path=$libdir; fi
out=$(cd / && LD_LIBRARY_PATH=$loader_path PYTHONPATH=$prefix/lib/python3/dist-packages $python -c \
  "import rktmv72; print(rktmv72.__file__); print(rktmv72.find_modules())")
expect "$prefix/lib/python3/dist-packages/rktmv72/__init__.py" "$out"
expect "ModuleInfo(resource='VXI0::24::INSTR', slot=5" "$out"

# tmv72ctl, started from elsewhere.
if [[ $ctl != ON ]]; then
  echo "installed_sdk: the installed tree builds and runs the example and the Python package"
  rm -rf "$scratch"
  exit 0
fi
out=$(cd / && "$prefix/bin/tmv72ctl" --json list command 3 0.5 state)
expect '"resource":"VXI0::24::INSTR","slot":5' "$out"
expect '"states":[0,0,1,0,0,0,0,0,0,0]' "$out"
set +e
err=$("$prefix/bin/tmv72ctl" command 11 1 2>&1 >/dev/null)
status=$?
set -e
[[ $status -eq 2 && $(wc -l <<<"$err") -eq 1 ]] || fail "command 11 1: exit $status, stderr: $err"
[[ -f "$prefix/share/man/man1/tmv72ctl.1.gz" ]] || fail "tmv72ctl(1) not installed"
echo "installed_sdk: the installed tree builds and runs the example, the Python package and tmv72ctl"
rm -rf "$scratch"
