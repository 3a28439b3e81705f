#!/usr/bin/env bash
# Installs the Debian packages the build needs; quiet when everything is already there.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev libxcb1-dev
  libsdl2-dev libmpg123-dev libmp3lame-dev
  googletest libgtest-dev
  fonts-dejavu-core
  xvfb  # only for `make bench`: start-up is timed against a real X server
  pulseaudio pulseaudio-utils  # only for `make bench`: notes are timed on a null sink's clock
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
