#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Cellora need.
# This is the one place that lists them. Only missing packages are installed.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential g++ cmake ninja-build ccache pkg-config git
  # core libraries
  zlib1g-dev libcurl4-openssl-dev nlohmann-json3-dev libpugixml-dev
  libpcre2-dev libicu-dev libfmt-dev libssl-dev libboost-dev
  # desktop app
  qt6-base-dev qt6-base-dev-tools libgl-dev qtkeychain-qt6-dev
  # icon theme used when the desktop has none, and the plugin that draws its SVG icons
  breeze-icon-theme libqt6svg6
  # tests and benchmarks; clang and its libFuzzer runtime for `make fuzz`
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # peers and tools used by tests
  libreoffice-calc-nogui python3-openpyxl unzip zip
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "bootstrap: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine has no package lists yet; refresh them when the first try fails.
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
