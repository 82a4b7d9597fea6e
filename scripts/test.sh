#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything and runs every test, on
# SQLite files and on a PostgreSQL server started here on 127.0.0.1. Arguments go to ctest
# (e.g. -R test_data to run one executable's classes).
#
# --sanitize (first argument) builds with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ instead and runs the same tests there: any memory error, leak or undefined
# behaviour fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
options=()
if [ "${1:-}" = "--sanitize" ]; then
  shift
  build=build-asan
  options=(-DPZARC_SANITIZE=ON)
  # A report ends the process with an error, so a test cannot pass over it.
  export ASAN_OPTIONS=detect_leaks=1:suppressions=$PWD/tests/fuzz/asan.supp
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0
fi

./scripts/install-deps.sh
./scripts/check-format.sh
# Unoptimised without debug information: the quickest build on a small machine, with
# assertions on. The benchmark programs are built too (not run), so that they keep building.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DPZARC_WERROR=ON \
  -DPZARC_BENCHMARKS=ON "${options[@]}"
cmake --build "$build" -j2

eval "$(./scripts/start-test-postgres.sh)"
export PZARC_TEST_PG
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure "$@"
