#!/usr/bin/env bash
# Sets up, builds and starts the game in a window. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOP_TESTS=OFF -DQUILLOP_SERVER=OFF >/dev/null
cmake --build build --target quillop -j"$(nproc)"
exec ./build/quillop "$@"
