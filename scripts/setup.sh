#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Varnolt need. Safe to run again:
# it asks apt only for what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format clang-tidy pkg-config
  libgtest-dev libbenchmark-dev libstb-dev libgd-dev libjpeg-dev libpng-dev libwebp-dev
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32
  wine wine64 wine32:i386
  xvfb xserver-xephyr xdotool x11-utils x11-xserver-utils imagemagick fonts-noto-cjk ffmpeg
  nsis zip unzip
  shellcheck
  libx11-dev libxext-dev libxrender-dev libxpresent-dev libxrandr-dev libxinerama-dev
  xscreensaver
  xscreensaver-data
  xsecurelock
  dpkg-dev
  lintian
  libxml2-utils
)

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

# 32-bit Wine needs the i386 architecture before the package lists are read.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
elif [ -n "${need_update:-}" ]; then
  $sudo apt-get update -qq
fi
