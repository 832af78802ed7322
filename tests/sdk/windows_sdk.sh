#!/usr/bin/env bash
# windows_sdk.sh BUILD SOURCE WINE_RUN TOOLCHAIN
# The Windows build's SDK as another project uses it: the tree installed from
# BUILD, the example built against it with MinGW-w64 (by pkg-config and by
# CMake's find_package) and run under Wine (WINE_RUN) on the bundled
# simulated mainframe, finding rktmv72.dll and tmv72visa.dll on its PATH.
set -euo pipefail
build=$1 source=$2 winerun=$3 toolchain=$4
fail() { echo "windows_sdk: $*" >&2; exit 1; }
expect() { # expect TEXT OUTPUT: OUTPUT holds TEXT
  [[ "$2" == *"$1"* ]] || fail "expected '$1' in: $2"
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/rktmv72.dll bin/tmv72visa.dll bin/tmv72ctl.exe lib/librktmv72.dll.a \
    lib/libtmv72visa.dll.a include/rktmv72.h include/tmv72visa.h lib/pkgconfig/rktmv72.pc \
    lib/cmake/rktmv72/rktmv72Config.cmake; do
  [[ -f $prefix/$file ]] || fail "$file not installed"
done

export TMV72_VISA_SIM=$source/sim/mainframe.yaml TMV72_GPIB_VXI=
unset TMV72_VISA_LIBRARY TMV72_VISA_TRACE
# Windows looks for a program's DLLs on its PATH; Wine takes Z: for /.
export WINEPATH="Z:${prefix//\//\\}\\bin"

# pkg-config, and the example as strict C99.
flags=$(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config --cflags --libs rktmv72)
x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Werror -pedantic \
  "$source/examples/list_and_command.c" $flags -o "$scratch/example-pc.exe"
out=$("$winerun" "$scratch/example-pc.exe")
expect "VXI0::24::INSTR (slot 5)" "$out"
expect "states: 0 0 1 0 0 0 0 0 0 0" "$out"

# CMake: find_package(rktmv72) and its imported target.
cmake -S "$prefix/share/doc/librktmv72-dev/examples" -B "$scratch/example-cmake" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Drktmv72_DIR="$prefix/lib/cmake/rktmv72" >/dev/null
cmake --build "$scratch/example-cmake" >/dev/null
out=$("$winerun" "$scratch/example-cmake/list_and_command.exe" VXI0::24::INSTR)
expect "VXI0::24::INSTR: channel 3 on for 0.5 s; states: 0 0 1 0 0 0 0 0 0 0" "$out"
echo "windows_sdk: the installed Windows tree builds the example with MinGW-w64 and runs it under Wine"
