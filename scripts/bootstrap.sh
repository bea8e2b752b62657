#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (quick when all are present),
# then configures and builds into ./build.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config
          qt6-base-dev libqt6test6 fonts-dejavu-core
          libzip-dev zlib1g-dev libgtest-dev
          unzip zip p7zip-full python3 shared-mime-info xdg-utils desktop-file-utils libglib2.0-bin
          xvfb xdotool
          libfltk1.3-dev libxft-dev libfontconfig-dev libxrender-dev libxcursor-dev libxfixes-dev
          libxext-dev libxinerama-dev
          udisks2 udev dbus dosfstools exfatprogs e2fsprogs)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_type=${KVR_BUILD_TYPE:-RelWithDebInfo}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build build -j "$(nproc)"
