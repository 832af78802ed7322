#!/usr/bin/env bash
# make_debs.sh BUILD_DIR OUT: the Debian packages of the built tree, made by
# dpkg-buildpackage from a copy of its debian/ folder (BUILD_DIR/deb/source)
# in OUT/source, so the .deb files land in OUT.
set -euo pipefail
build=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
cp -r "$build/deb/source" "$out/source"
(cd "$out/source" && dpkg-buildpackage --build=binary --no-sign) >"$out/build.log" 2>&1 ||
  { cat "$out/build.log" >&2; echo "FAIL: dpkg-buildpackage failed (log above)" >&2; exit 1; }
ls "$out"/*.deb
