#!/usr/bin/env bash
# The long run of the many-clerks test: 10 client processes (or the first argument), each
# adding 200 archives (or the second argument) on the PostgreSQL server that the test command
# uses, started here on 127.0.0.1 when it is not running. Builds in build/ as the test
# command does.
set -euo pipefail
cd "$(dirname "$0")/.."

clients=${1:-10}
rows=${2:-200}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DPZARC_WERROR=ON
cmake --build build -j2 --target test_concurrency

eval "$(./scripts/start-test-postgres.sh)"
export PZARC_TEST_PG
PZARC_MANY_CLIENTS=$clients PZARC_MANY_CLIENTS_ROWS=$rows QT_QPA_PLATFORM=offscreen \
  build/tests/concurrency/test_concurrency TManyClientsTest
