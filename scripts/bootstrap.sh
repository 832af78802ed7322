#!/usr/bin/env bash
# Installs, with apt-get, every Debian package that building the panel, running it
# and running its tests need. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev
  libyaml-cpp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libmspack-dev fp-utils
  clang libclang-rt-14-dev
  fonts-dejavu-core
  xvfb xauth xdotool x11-utils imagemagick
  libcli11-dev nlohmann-json3-dev
  python3 python3-pyvisa python3-pytest
)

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
