#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (quick when all are present),
# configures ./build and builds the targets named on the command line, or every target (the
# programs, the tests and the benchmarks) without one:
#   bash scripts/bootstrap.sh                        # everything, as scripts/test.sh needs
#   bash scripts/bootstrap.sh kelvaris kvr_resources # the main program and its data files
# The steps alone: KVR_STEPS=install (or install,configure) stops after them. KVR_JOBS=<n> builds
# with n jobs (all cores by default); KVR_BUILD_TYPE=<type> (RelWithDebInfo by default).
set -euo pipefail
cd "$(dirname "$0")/.."
steps=${KVR_STEPS:-install,configure,build}

install_packages() {
    local packages=(cmake ninja-build g++ pkg-config
              qt6-base-dev libqt6test6 fonts-dejavu-core
              libzip-dev zlib1g-dev libgtest-dev
              unzip zip p7zip-full python3 shared-mime-info xdg-utils desktop-file-utils libglib2.0-bin
              xvfb xdotool
              libfltk1.3-dev libxft-dev libfontconfig-dev libxrender-dev libxcursor-dev libxfixes-dev
              libxext-dev libxinerama-dev
              udisks2 udev dbus dosfstools exfatprogs e2fsprogs)
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local SUDO=""
        [ "$(id -u)" -ne 0 ] && SUDO="sudo"
        $SUDO apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

configure() {
    local build_type=${KVR_BUILD_TYPE:-RelWithDebInfo}
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
}

build_targets() {
    local jobs=${KVR_JOBS:-$(nproc)}
    if [ $# -gt 0 ]; then
        cmake --build build -j "$jobs" --target "$@"
    else
        cmake --build build -j "$jobs"
    fi
}

case ",$steps," in *,install,*) install_packages ;; esac
case ",$steps," in *,configure,*) configure ;; esac
case ",$steps," in *,build,*) build_targets "$@" ;; esac
