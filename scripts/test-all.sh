#!/usr/bin/env bash
# Builds everything and runs every test: the Release build (with the install
# test), the same suite built by Clang in MinSizeRel and in a Debug build
# under AddressSanitizer and UndefinedBehaviorSanitizer, a parallel convert
# under ThreadSanitizer, and (where present) the Windows leg under Wine and
# the fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# The shared conformance databases and corpus lie beside the checkout; every
# leg reads them from there (tests that need them skip when they are absent).
if [ -z "${MDBFILTER_SHARED_DIR:-}" ] && [ -d ../shared ]; then
  MDBFILTER_SHARED_DIR=$(cd ../shared && pwd)
fi
export MDBFILTER_SHARED_DIR="${MDBFILTER_SHARED_DIR:-}"
shared_arg=()
[ -n "$MDBFILTER_SHARED_DIR" ] && shared_arg=(-DMDBFILTER_SHARED_DIR="$MDBFILTER_SHARED_DIR")
echo "shared folder: ${MDBFILTER_SHARED_DIR:-absent}"

# Warnings are errors in every leg (MDBFILTER_WERROR).
echo "== release build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMDBFILTER_WERROR=ON \
      "${shared_arg[@]}" >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

# The other compiler and the fourth build type: Clang, MinSizeRel.
echo "== clang build (MinSizeRel) and tests"
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
      -DMDBFILTER_WERROR=ON "${shared_arg[@]}" >/dev/null
cmake --build build-clang -j"$jobs"
ctest --test-dir build-clang --output-on-failure -j"$jobs" --timeout 600

echo "== sanitizer build (address, undefined) and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMDBFILTER_WERROR=ON \
      -DMDBFILTER_SANITIZE=address,undefined "${shared_arg[@]}" >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 900

echo "== ThreadSanitizer over a parallel convert"
scripts/tsan-convert.sh

if [ -x scripts/windows-leg.sh ]; then
  echo "== Windows leg (mingw-w64, tests under Wine)"
  scripts/windows-leg.sh
fi
if [ -x scripts/fuzz-smoke.sh ]; then
  echo "== fuzzing the whole lifecycle"
  scripts/fuzz-smoke.sh
fi
echo "== all tests passed"
