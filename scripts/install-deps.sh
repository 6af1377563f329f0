#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing velmora needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # toolchain, formatting, the fuzzing build and the test framework
  build-essential cmake ninja-build pkg-config clang clang-format libgtest-dev
  # the window (Qt 6 brings moc and the OpenGL headers its CMake files ask for)
  qt6-base-dev fonts-arphic-uming
  # Qt's own texts (file dialog, buttons) in Traditional Chinese, for both programs
  qt6-translations-l10n
  # the dialog layer asks fontconfig for the Traditional Chinese Ming face itself
  libfontconfig-dev
  # the encoder
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  # the encoder: HDR tone mapping (libavfilter's zscale and tonemap), subtitles burned into
  # the picture (its libass renderer) and the disc menu's page (drawtext); uchardet tells a
  # subtitle file's encoding (Big5, GB18030, UTF-16) before iconv reads it
  libavfilter-dev libuchardet-dev
  # tests: fixtures and checks (ffmpeg, ffprobe, vcdimager, mpg123), the launcher under valgrind
  ffmpeg vcdimager mpg123 valgrind
  # tests: OCR reads burned-in Traditional Chinese subtitles back from decoded pictures
  tesseract-ocr tesseract-ocr-chi-tra
  # end-to-end tests: a virtual display, xdotool to drive it, screenshots (import, identify),
  # and xmodmap to bind the Chinese keys the window test types
  xvfb xauth xdotool imagemagick x11-xserver-utils
  # the Debian package: dpkg-shlibdeps finds its dependencies, CPack finds the programs with file
  dpkg-dev file
  # benchmarks: the encoder's against the ffmpeg tool, and the window's start-up (time, bc)
  python3 time bc
  # the quality lab: mjpegtools' mpeg2enc to compare with, the BD-rate fit and the plot
  mjpegtools python3-numpy python3-matplotlib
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
