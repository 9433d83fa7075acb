#!/usr/bin/env bash
# Sets up, builds and runs the game network server on SQLite in a folder (the embedded default).
#   ./server.sh [quillop-server options]     (default: --data ./server-data --listen 127.0.0.1:8787)
#   ./server.sh --scale N [scale.sh options]  N processes on a PostgreSQL cluster of their own, behind
#                                            nginx with TLS on 127.0.0.1 (server/scale/scale.sh)
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--scale" ]; then
  n="${2:?usage: ./server.sh --scale N [--dir DIR] [--port PORT] [--cert PEM --key PEM] [-- SERVER_OPTIONS...]}"
  shift 2
  ./setup.sh --scale
  cmake -S . -B build-server -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOP_TESTS=OFF >/dev/null
  cmake --build build-server --target quillop-server -j"$(nproc)"
  exec server/scale/scale.sh "$n" --server build-server/server/quillop-server "$@"
fi
./setup.sh --server
cmake -S . -B build-server -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOP_TESTS=OFF >/dev/null
cmake --build build-server --target quillop-server -j"$(nproc)"
args=("$@")
have() { for a in "${args[@]}"; do [ "$a" = "$1" ] && return 0; done; return 1; }
have --data || args+=(--data ./server-data)
have --listen || args+=(--listen 127.0.0.1:8787)
exec build-server/server/quillop-server "${args[@]}"
