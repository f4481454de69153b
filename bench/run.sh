#!/usr/bin/env bash
# Builds the benchmarks, writes the benchmark databases, runs every benchmark
# once and prints the summary: the ratios to the baselines and whether each
# target holds.
#
#   bench/run.sh                    everything
#   bench/run.sh --quick            the databases up to 16 MB and 100 tables
#   bench/run.sh -- ARGS            ARGS go to mdbfilter_bench (for instance
#                                   --benchmark_filter=numeric)
#
# Environment: BUILD_DIR (default build-bench), BENCH_DATA (where the
# databases are written; default $BUILD_DIR/bench-databases), JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-bench}
data=${BENCH_DATA:-$build/bench-databases}
jobs=${JOBS:-8}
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
      -DMDBFILTER_TESTS=ON >/dev/null
cmake --build "$build" -j"$jobs" --target mdbfilter mdbfilter_cli mdbbench_databases \
      mdbfilter_bench >/dev/null

echo "== databases ($data)"
rm -rf "$data"
mkdir -p "$data"
"$build/bin/mdbbench_databases" "${quick[@]}" "$data"

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "== benchmarks"
status=0
"$build/bin/mdbfilter_bench" --databases="$data" --host="$build/bin/mdbfilter" \
    --sqlite3="$(command -v sqlite3)" --benchmark_min_time=0.3 "$@" \
    | tee "$build/bench-results.txt" || status=$?
# The generated databases and their SQLite copies are not kept.
rm -rf "$data"
if [ "$status" -eq 3 ]; then
  echo "== some targets do not hold (see above)"
elif [ "$status" -ne 0 ]; then
  echo "== the benchmarks failed ($status)" >&2
fi
exit "$status"
