#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for the given number of seconds (default 60).
# New inputs that reach new code are kept in the build folder's fuzz-corpus/, not in the
# repository; a finding (crash, sanitizer report, leak, an input taking over 5 s) is written to
# fuzz-findings/ and fails the run once every target has had its turn. A sanitizer report of a
# child process (the .xls target's pzarc-xls-reader, whose standard error the program passes on)
# counts as a finding too: each target's output is kept in fuzz-findings/<target>.log and
# searched. At the end every finding of this run is listed.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 600 xlsx
#
# PZARC_FUZZ_BUILD names the build folder (default build-fuzz), PZARC_JOBS the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(xlsx xls csv report ini filter)
build=${PZARC_FUZZ_BUILD:-build-fuzz}

./scripts/install-deps.sh
# libFuzzer ships with clang's runtime libraries; only this script needs them.
missing=()
for p in clang libclang-rt-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Every library the targets link is instrumented for coverage and checked by the sanitizers;
# only the targets themselves link libFuzzer's main.
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DPZARC_FUZZ=ON -DPZARC_TESTS=ON
cmake --build "$build" -j"${PZARC_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=suppressions=$PWD/tests/fuzz/asan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0
findings="$build/fuzz-findings"
mkdir -p "$findings"
stamp="$findings/.run-started"
touch "$stamp"
# A report's first line, from any process of the run.
report='ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:|==[0-9]+==ERROR'
failed=()
for t in "${targets[@]}"; do
  work="$build/fuzz-corpus/$t"
  log="$findings/$t.log"
  mkdir -p "$work"
  echo "== $t: ${seconds}s"
  status=0
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$t-" "$work" "tests/fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  tail -n 15 "$log"
  artifacts=$(find "$findings" -maxdepth 1 -name "$t-*" -newer "$stamp" | sort)
  reports=$(grep -Ec "$report" "$log" || true)
  if [ "$status" -ne 0 ] || [ -n "$artifacts" ] || [ "$reports" -gt 0 ]; then
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo >&2
  echo "findings in: ${failed[*]}" >&2
  for t in "${failed[@]}"; do
    log="$findings/$t.log"
    echo "-- $t (whole output: $log)" >&2
    find "$findings" -maxdepth 1 -name "$t-*" -newer "$stamp" | sort | sed 's/^/   input: /' >&2
    # One line per kind of report: process numbers and addresses differ from run to run.
    grep -E "$report" "$log" | sed -E 's/==[0-9]+==//; s/0x[0-9a-f]+/0x.../g' | sort | uniq -c |
      sed 's/^/   report: /' >&2 || true
  done
  exit 1
fi
echo "no findings"
