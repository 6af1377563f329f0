#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing velmora needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config clang clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the window
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-arphic-uming
  # the dialog layer asks fontconfig for the Traditional Chinese Ming face itself
  libfontconfig-dev
  # the encoder; its progress window loads Qt's Traditional Chinese texts
  qt6-translations-l10n
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  # tests: fixtures, checks and headless display
  ffmpeg vcdimager mpg123 xvfb xauth xdotool x11-utils imagemagick
  # xmodmap: the window's end-to-end test binds the Chinese keys it types before it starts
  x11-xserver-utils
  dpkg-dev file
  # the encoder's benchmark script against the ffmpeg tool
  python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
