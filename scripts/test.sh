#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/bootstrap.sh" all
cmake --preset default -S "$here" >/dev/null
cmake --build "$here/build/default"
ctest --preset default --test-dir "$here/build/default"
# The driver, our VISA and tmv72ctl cross-built for Windows with MinGW-w64,
# their tests run under Wine (against the default build's test gateway).
cmake --preset windows -S "$here" >/dev/null
cmake --build "$here/build/windows"
ctest --preset windows --test-dir "$here/build/windows"
# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake --preset asan -S "$here" >/dev/null
cmake --build "$here/build/asan"
ctest --preset asan --test-dir "$here/build/asan"
# Each fuzz target for a short fixed number of inputs (docs/reliability.md).
cmake --preset fuzz -S "$here" >/dev/null
cmake --build "$here/build/fuzz"
ctest --preset fuzz --test-dir "$here/build/fuzz"
