#!/usr/bin/env bash
# build-debs.sh: the Debian packages as Debian builds them. Configures the
# `debian` preset afresh (build/debian, no tests) with the compiler and
# linker flags of dpkg-buildflags (all of Debian's hardening unless
# DEB_BUILD_MAINT_OPTIONS says otherwise; the preprocessor's
# flags join the compilers', as debhelper does for CMake), builds it, and
# runs dpkg-buildpackage on it (the build's `deb` target). The packages are
# written to build/debian/deb/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
eval "$(dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS" LDFLAGS
cmake --preset debian --fresh -S "$here" >/dev/null
cmake --build "$here/build/debian"
cmake --build "$here/build/debian" --target deb
ls "$here"/build/debian/deb/*.deb
