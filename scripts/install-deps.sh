#!/usr/bin/env bash
# Installs the Debian 12 packages the suite needs to build, test and run.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qtbase5-dev libqt5opengl5-dev libxcb1-dev
  libvtk9-dev libvtk9-qt-dev
  libtinyxml-dev libssl-dev libsqlite3-dev
  postgresql libpq-dev
  libgtest-dev libgmock-dev
  p7zip-full
  xvfb xauth libgl1-mesa-dri mesa-utils
  openbox xdotool x11-utils xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
