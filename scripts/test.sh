#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/bootstrap.sh"
cmake --preset default -S "$here" >/dev/null
cmake --build "$here/build/default"
ctest --preset default --test-dir "$here/build/default"
