#!/usr/bin/env bash
# Builds the benchmarks, writes the benchmark databases, runs every benchmark
# and prints the summary: each figure as a ratio to the baselines of the same
# run, and whether each target holds. The databases are removed afterwards.
#
#   bench/run.sh                 everything (about ten minutes)
#   bench/run.sh --quick         the databases up to 16 MB and 100 tables
#   bench/run.sh -- ARGS         ARGS go to mdbfilter_bench, for instance
#                                --benchmark_filter=numeric
#
# Environment: BUILD_DIR (default build-bench), BENCH_DATA (where the
# databases are written; default $BUILD_DIR/bench-databases), JOBS (build
# jobs, default 8), REPETITIONS (default 3: the fastest counts).
#
# Exit status: 0 when every target holds, 3 when one does not, other values
# when something failed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-bench}
data=${BENCH_DATA:-$build/bench-databases}
jobs=${JOBS:-8}
repetitions=${REPETITIONS:-3}
quick=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=(--quick) ;;
    --) shift; break ;;
    *) echo "unknown option $1 (see the head of $0)" >&2; exit 2 ;;
  esac
  shift
done

echo "== build ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMDBFILTER_BENCH=ON \
      -DMDBFILTER_TESTS=ON -DMDBFILTER_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs" --target mdbfilter mdbfilter_cli mdbbench_databases \
      mdbfilter_bench mdbbench_pass_over >/dev/null

echo "== databases ($data)"
rm -rf "$data"
mkdir -p "$data"
trap 'rm -rf "$data"' EXIT
"$build/bin/mdbbench_databases" "${quick[@]}" "$data"

echo "== machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- |
  sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== benchmarks"
status=0
# Repetitions in random order, so that each benchmark meets the machine's
# other work alike; the summary takes the fastest repetition of each.
"$build/bin/mdbfilter_bench" --databases="$data" --host="$build/bin/mdbfilter" \
    --sqlite3="$(command -v sqlite3)" --benchmark_min_time=0.2 \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    "$@" | tee "$build/bench-results.txt" || status=$?
echo "== commands that pass over what they do not need"
pass_status=0
"$build/bin/mdbbench_pass_over" --host="$build/bin/mdbfilter" --work="$data" |
  tee -a "$build/bench-results.txt" || pass_status=$?
if [ "$status" -eq 0 ]; then status=$pass_status; fi
if [ "$status" -eq 3 ]; then
  echo "== not every target holds (see above); the figures are in $build/bench-results.txt"
elif [ "$status" -ne 0 ]; then
  echo "== the benchmarks failed ($status)" >&2
fi
exit "$status"
