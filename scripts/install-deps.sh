#!/usr/bin/env bash
# Installs every Debian package Zelmor needs to build, run and test.
# Does nothing (in seconds) when everything is already present.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config clang clang-format libfuzzer-14-dev libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
  qt6-svg-dev qt6-multimedia-dev qt6-webengine-dev qt6-webengine-dev-tools
  qt6-pdf-dev qt6-webchannel-dev qt6-positioning-dev qt6-declarative-dev
  libqt6opengl6-dev libqt6sql6-sqlite qt6-image-formats-plugins qt6-l10n-tools
  libquazip1-qt6-dev libsdl2-dev libassimp-dev libmd4c-dev libmd4c-html0-dev
  libstb-dev libpng-dev libsqlite3-dev qtkeychain-qt6-dev gnome-keyring libsecret-tools assimp-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  pandoc python3-reportlab
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libswscale-dev
  xvfb xauth mesa-utils libgl1-mesa-dri libxcb1-dev
  fonts-inter fonts-open-sans fonts-roboto-slab fonts-noto-cjk fonts-noto-core
  imagemagick libjpeg-turbo-progs sqlite3 socat xdg-utils shared-mime-info libglib2.0-bin dbus-daemon desktop-base hicolor-icon-theme
  libpoppler-qt6-dev poppler-utils
  unzip zip openssl
  python3-pyqt6
  at-spi2-core python3-pyatspi xdotool openbox xcompmgr
  stress-ng
  ffmpeg mkvtoolnix gstreamer1.0-libav gstreamer1.0-plugins-bad gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio pulseaudio pulseaudio-utils
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  if [ "$status" != "installed" ]; then
    missing+=("$p")
  fi
done
if ! command -v node >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
