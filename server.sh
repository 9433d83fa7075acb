#!/usr/bin/env bash
# Sets up, builds and runs the game network server on SQLite in a folder (the embedded default).
#   ./server.sh [quillop-server options]     (default: --data ./server-data --listen 127.0.0.1:8787)
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh --server
cmake -S . -B build-server -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOP_TESTS=OFF >/dev/null
cmake --build build-server --target quillop-server -j"$(nproc)"
args=("$@")
have() { for a in "${args[@]}"; do [ "$a" = "$1" ] && return 0; done; return 1; }
have --data || args+=(--data ./server-data)
have --listen || args+=(--listen 127.0.0.1:8787)
exec build-server/server/quillop-server "${args[@]}"
