#!/usr/bin/env bash
# Sets up, builds with warnings as errors and ASan + UBSan, and runs every test.
#   ./test.sh            all three
#   ./test.sh setup      only install what is missing
#   ./test.sh build      only build (into build-test/)
#   ./test.sh run        only run the tests of the last build
# TEST_JOBS sets how many compilers and tests run at once (default: the processors this
# process may use).
set -euo pipefail
cd "$(dirname "$0")"
step=${1:-all}
case "$step" in all | setup | build | run) ;; *)
  echo "usage: ./test.sh [all|setup|build|run]" >&2
  exit 2
  ;;
esac
jobs=${TEST_JOBS:-$(nproc)}
if [ "$step" = all ] || [ "$step" = setup ]; then
  ./setup.sh --test
fi
if [ "$step" = all ] || [ "$step" = build ]; then
  cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQUILLOP_WERROR=ON -DQUILLOP_SANITIZE=ON
  cmake --build build-test -j"$jobs"
fi
if [ "$step" = all ] || [ "$step" = run ]; then
  cd build-test
  ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs"
fi
