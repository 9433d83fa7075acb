#!/usr/bin/env bash
# Installs what building and playing Quillop needs, from Debian's packages; with --test, also
# what the tests need. Only what is missing is installed; apt-get runs through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config libpq-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libcurl4-openssl-dev nlohmann-json3-dev
  librsvg2-bin sox libsox-fmt-mp3 lame
  fonts-comfortaa fonts-play fonts-wqy-microhei
  ca-certificates
)
if [ "${1:-}" = "--test" ]; then
  # GoogleTest, a virtual X server with a robot for the window test, and the desktop's file
  # types database the install test builds.
  packages+=(libgtest-dev xvfb xauth xdotool x11-utils shared-mime-info)
  # The game network's front: a test authority (openssl), nginx, PostgreSQL, and the load clients.
  packages+=(openssl nginx postgresql libpq-dev python3)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
