#!/usr/bin/env bash
# The installed tree as another project uses it, after it has been moved
# from where it was installed (everything must find its prefix from its own
# place): the example built with pkg-config and with CMake, the Python
# package, and tmv72ctl, each on the bundled simulated mainframe.
#   installed_sdk.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR
set -euo pipefail
build=$1 source=$2 scratch=$3
python=/usr/bin/python3

rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/installed" >/dev/null
mv "$scratch/installed" "$scratch/moved"
prefix=$scratch/moved
export TMV72_VISA_SIM=$source/sim/mainframe.yaml
unset TMV72_VISA_LIBRARY RKTMV72_LIBRARY PYTHONPATH

fail() { echo "installed_sdk: $*" >&2; exit 1; }
expect() { # expect TEXT OUTPUT: OUTPUT holds TEXT
  [[ "$2" == *"$1"* ]] || fail "expected '$1' in: $2"
}

pcdir=$(dirname "$(find "$prefix" -name rktmv72.pc)")
libdir=$(dirname "$pcdir")
[[ -n "$pcdir" ]] || fail "rktmv72.pc not installed"

# pkg-config, and the example as strict C99.
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs rktmv72)
expect "-I$prefix/include" "$flags"
expect "-L$libdir" "$flags"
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

# The Python package finds the installed driver by itself.
out=$(cd / && PYTHONPATH=$prefix/lib/python3/dist-packages $python -c \
  "import rktmv72; print(rktmv72.__file__); print(rktmv72.find_modules())")
expect "$prefix/lib/python3/dist-packages/rktmv72/__init__.py" "$out"
expect "ModuleInfo(resource='VXI0::24::INSTR', slot=5" "$out"

# tmv72ctl, started from elsewhere.
out=$(cd / && "$prefix/bin/tmv72ctl" --json list command 3 0.5 state)
expect '"resource":"VXI0::24::INSTR","slot":5' "$out"
expect '"states":[0,0,1,0,0,0,0,0,0,0]' "$out"
set +e
err=$("$prefix/bin/tmv72ctl" command 11 1 2>&1 >/dev/null)
status=$?
set -e
[[ $status -eq 2 && $(wc -l <<<"$err") -eq 1 ]] || fail "command 11 1: exit $status, stderr: $err"
[[ -f "$prefix/share/man/man1/tmv72ctl.1.gz" ]] || fail "tmv72ctl(1) not installed"
echo "installed_sdk: the moved tree builds and runs the example, the Python package and tmv72ctl"
