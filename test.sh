#!/usr/bin/env bash
# Sets up, builds with warnings as errors and ASan + UBSan, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh --test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQUILLOP_WERROR=ON -DQUILLOP_SANITIZE=ON
cmake --build build-test -j"$(nproc)"
cd build-test
ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$(nproc)"
