#!/usr/bin/env bash
# Sets up what building and running the panel need, builds the panel alone
# (no tests), and opens it on the bundled simulated VXI mainframe (one
# ТМВ72-10 and an instrument of another model).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The panel is a window: without a display there is nothing to build it for.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'EOT'
run.sh: нет дисплея (не заданы ни DISPLAY, ни WAYLAND_DISPLAY). Запустите
        из сеанса рабочего стола или под виртуальным X-сервером:
        xvfb-run -a scripts/run.sh
run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set). Run it from
        a desktop session, or under a virtual X server:
        xvfb-run -a scripts/run.sh
EOT
    exit 2
fi
"$here/scripts/bootstrap.sh" panel
cmake --preset panel -S "$here" >/dev/null
cmake --build "$here/build/panel"
export TMV72_VISA_SIM="${TMV72_VISA_SIM:-$here/sim/mainframe.yaml}"
exec "$here/build/panel/bin/tmv72"
