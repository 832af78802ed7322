#!/usr/bin/env bash
# Sets up what building and running the panel need, builds the panel alone
# (no tests), and opens it on the bundled simulated VXI mainframe (one
# ТМВ72-10 and an instrument of another model).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/bootstrap.sh" panel
cmake --preset panel -S "$here" >/dev/null
cmake --build "$here/build/panel"
export TMV72_VISA_SIM="${TMV72_VISA_SIM:-$here/sim/mainframe.yaml}"
exec "$here/build/panel/bin/tmv72"
