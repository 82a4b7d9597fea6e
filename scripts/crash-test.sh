#!/usr/bin/env bash
# The long run of the writers' crash tests (tests/crash): every write operation is killed at
# random moments ROUNDS times (default 200) and what it left is checked. The test command runs
# the same tests with a few rounds.
#
#   scripts/crash-test.sh [ROUNDS]
#
# PZARC_BUILD names the build folder (default build, the test command's), PZARC_JOBS the
# build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-200}
build=${PZARC_BUILD:-build}
./scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DPZARC_WERROR=ON
cmake --build "$build" -j"${PZARC_JOBS:-2}" --target test_crash crash_writer
PZARC_CRASH_ROUNDS=$rounds QT_QPA_PLATFORM=offscreen "$build/tests/crash/test_crash" TCrashTest
