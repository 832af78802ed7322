#!/usr/bin/env bash
# Sets up what is missing, builds, and opens the panel on the bundled
# simulated VXI mainframe (one ТМВ72-10 and an instrument of another model).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/bootstrap.sh"
cmake --preset default -S "$here" >/dev/null
cmake --build "$here/build/default"
export TMV72_VISA_SIM="${TMV72_VISA_SIM:-$here/sim/mainframe.yaml}"
exec "$here/build/default/bin/tmv72"
