#!/usr/bin/env bash
# Installs the Debian packages the program and its tests need, only those missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3
  qt6-base-dev qt6-multimedia-dev qt6-webengine-dev libqt6webenginecore6-bin qt6-l10n-tools libqt6svg6
  liblinphone-dev libbellesip-dev linphone-common libspeexdsp-dev
  libsqlite3-dev libcurl4-openssl-dev libssl-dev libpugixml-dev
  portaudio19-dev libasound2-dev libjack-jackd2-dev libevdev-dev
  fonts-wqy-microhei qt6-translations-l10n
  libgtest-dev libgmock-dev clang libclang-rt-14-dev
  xvfb xauth x11-apps x11-utils xdotool imagemagick desktop-file-utils sip-tester pulseaudio pulseaudio-utils sox
  openbox linphone-cli baresip-core
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi
