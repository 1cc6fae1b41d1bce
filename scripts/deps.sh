#!/usr/bin/env bash
# Installs the Debian packages the engine, its tests and its tools need, when any is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config bison clang-format
  libsdl2-dev libimgui-dev libfreetype-dev libfontconfig-dev
  zlib1g-dev libpng-dev libtiff-dev libvorbis-dev libogg-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
  xvfb x11-utils imagemagick xdotool clang libclang-rt-14-dev libx11-dev openbox wmctrl
  weston libdecor-0-plugin-1-cairo
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
