#!/usr/bin/env bash
# Installs what building and playing Quillop needs, from Debian's packages; with --test, also
# what the tests (the server's among them) need, with --server what the game network server
# needs (--scale: also PostgreSQL and nginx, for ./server.sh --scale), with --package what making
# and checking the Debian packages needs, with --web what
# the browser build needs (the flags combine, so CI asks apt once). Only what is missing is
# installed; apt-get runs through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config libpq-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libcurl4-openssl-dev nlohmann-json3-dev
  librsvg2-bin sox libsox-fmt-mp3 lame
  fonts-comfortaa fonts-play fonts-wqy-microhei
  ca-certificates
)
server=(libboost1.81-dev libsqlite3-dev libutf8proc-dev libssl-dev libpq-dev)
# Several server processes on PostgreSQL behind nginx, and the load and fault runs' client.
scale=(postgresql nginx openssl curl python3)
node=false
for flag in "$@"; do
  case "$flag" in
    # GoogleTest, a virtual X server with a robot for the window test, and the desktop's file
    # types database the install test builds.
    --test)
      packages+=(libgtest-dev xvfb xauth xdotool x11-utils shared-mime-info)
      # The game network's front: a test authority (openssl), nginx, PostgreSQL, and the load clients.
      packages+=("${scale[@]}")
      # The game network server, built with the tests.
      packages+=("${server[@]}")
      ;;
    # The game network server, which builds beside the game.
    --server) packages+=("${server[@]}") ;;
    --scale) packages+=("${server[@]}" "${scale[@]}") ;;
    --package) packages+=(dpkg-dev file lintian appstream desktop-file-utils man-db) ;;
    # Debian's fonttools cuts the CJK font to the game's texts; its binaryen (wasm-opt) shrinks
    # the code and optipng the pictures; a node from another source (nodesource's, say) serves
    # as well as Debian's.
    --web) packages+=(emscripten binaryen chromium dpkg-dev optipng python3 python3-fonttools); node=true ;;
    *) echo "usage: ./setup.sh [--test] [--server] [--scale] [--package] [--web]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if $node && ! command -v node >/dev/null; then missing+=(nodejs); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  # Another apt on the machine (an engineer's, the system's) is waited for, not failed on.
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
