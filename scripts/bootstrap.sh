#!/usr/bin/env bash
# bootstrap.sh [panel|all]
# Installs, with apt-get, the Debian packages that are missing:
#   panel  what building the panel and running it need (scripts/run.sh);
#   all    that and what the tests, the test tools and the benchmarks need
#          (scripts/test.sh; the default).
# Safe to run again: it installs only what is missing.
set -euo pipefail
what=${1:-all}

panel_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev qt6-translations-l10n
  libyaml-dev
  libmspack-dev fp-utils
  libcli11-dev nlohmann-json3-dev
  fonts-dejavu-core
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool x11-utils imagemagick
  python3 python3-pyvisa python3-pytest
  python3-venv python3-wheel-whl
  desktop-file-utils appstream groff-base dpkg-dev debhelper lintian
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64
)

case "$what" in
  panel) packages=("${panel_packages[@]}") ;;
  all) packages=("${panel_packages[@]}" "${test_packages[@]}") ;;
  *) echo "bootstrap.sh: unknown set '$what' (panel or all)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
