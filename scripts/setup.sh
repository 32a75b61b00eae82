#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the panel need (once; later runs only check).
set -euo pipefail
packages=(
  cmake ninja-build g++ clang pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libgif-dev nlohmann-json3-dev
  libpq-dev postgresql
  libmosquitto-dev mosquitto mosquitto-clients libmodbus-dev libtomlplusplus-dev openssl
  qt6-base-dev libgl1-mesa-dev fonts-dejavu-core
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  xvfb xauth
)
# Node for the OPC UA bridge: Debian's where none is installed (a Node from elsewhere, with its own
# npm, is kept as it is).
command -v node >/dev/null || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Missing packages: ${missing[*]}; run this as root or install them." >&2; exit 1; }
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
"$(dirname "$0")/../tools/opcua-bridge/setup.sh"
