#!/usr/bin/env bash
# Builds everything and runs every test: the release build, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, and (where present)
# the Windows leg under Wine and the fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

echo "== release build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

echo "== sanitizer build (address, undefined) and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DMDBFILTER_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 900

if [ -x .ci/windows-leg.sh ]; then
  echo "== Windows leg (mingw-w64, tests under Wine)"
  .ci/windows-leg.sh
fi
if [ -x scripts/fuzz-smoke.sh ]; then
  echo "== fuzzing the whole lifecycle"
  scripts/fuzz-smoke.sh
fi
echo "== all tests passed"
