#!/usr/bin/env bash
# Writes each scenario's transcript from the in-memory back end next to its
# script as NAME.out, for review before it becomes the expected transcript.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runner="${RUNNER:-$here/build/default/bin/tmv72-scenario}"
gateway="${GATEWAY:-$(dirname "$runner")/tmv72-gateway}"
cd "$here/tests/scenarios"
for script in ${@:-*.scn}; do
  name="${script%.scn}"
  "$runner" --backend memory --gateway "$gateway" "$script" > "$name.out" || echo "$name: runner ended with $?" >&2
done
