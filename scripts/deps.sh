#!/usr/bin/env bash
# Installs the Debian packages Pellora needs, only those that are missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-image-formats-plugins qt6-gtk-platformtheme
  fonts-dejavu-core fonts-liberation xvfb xauth util-linux libxcb-damage0-dev
  libboost-dev libsqlite3-dev libpq-dev postgresql curl libcurl4-openssl-dev python3 libxml2-utils imagemagick)
# The online tests read feedback rows back with the sqlite3 shell.
packages+=(sqlite3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
