#!/usr/bin/env bash
# Builds the benchmarks in the Release build (the build users get), writes
# the benchmark databases, runs every benchmark and prints the summaries:
# each figure as a ratio to a baseline of the same run, and whether each
# target holds. The databases are removed afterwards.
#
#   bench/run.sh                 everything (about 7 minutes; see bench/README.md)
#   bench/run.sh --quick         the family databases up to 16 MB and 100 tables
#   bench/run.sh --only LIST     some of: filter, pass-over, convert-jobs, start,
#                                detection, sql (comma-separated)
#   bench/run.sh -- ARGS         ARGS go to mdbfilter_bench, for instance
#                                --benchmark_filter=numeric
#
# Environment: BUILD_DIR (default build-bench), BENCH_DATA (where the
# databases are written; default $BUILD_DIR/bench-databases), JOBS (build
# jobs, default 6), REPETITIONS (default 3: the fastest counts), CPUS (the
# processors the benchmarks run on, as taskset takes them, e.g. 12-14;
# default: any), CONVERT_CPUS (the same for the scaling of convert over 8
# workers; default CPUS).
#
# Exit status: 0 when every target holds, 3 when one does not, other values
# when something failed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-bench}
data=${BENCH_DATA:-$build/bench-databases}
jobs=${JOBS:-6}
repetitions=${REPETITIONS:-3}
cpus=${CPUS:-}
convert_cpus=${CONVERT_CPUS:-$cpus}
quick=()
only=filter,pass-over,convert-jobs,start,detection,sql
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=(--quick) ;;
    --only) shift; only=$1 ;;
    --only=*) only=${1#--only=} ;;
    --) shift; break ;;
    *) echo "unknown option $1 (see the head of $0)" >&2; exit 2 ;;
  esac
  shift
done
wanted() { [[ ",$only," == *",$1,"* ]]; }
# Runs a benchmark on the processors named (all when none are).
pinned() {
  local on=$1
  shift
  if [ -n "$on" ]; then taskset -c "$on" "$@"; else "$@"; fi
}

echo "== build: Release ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMDBFILTER_BENCH=ON \
      -DMDBFILTER_TESTS=ON -DMDBFILTER_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs" --target mdbfilter mdbfilter_cli mdbbench_databases \
      mdbfilter_bench mdbbench_pass_over mdbbench_convert_jobs mdbbench_start \
      mdbbench_detection mdbbench_sql_load >/dev/null
bin=$build/bin
host=$bin/mdbfilter

echo "== databases ($data)"
rm -rf "$data"
mkdir -p "$data"
trap 'rm -rf "$data"' EXIT
if wanted filter; then
  "$bin/mdbbench_databases" "${quick[@]}" "$data"
else
  "$bin/mdbbench_databases" --commands "$data"
fi

results=$build/bench-results.txt
: >"$results"
echo "== machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- |
  sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg); benchmarks on processors" \
  "${cpus:-any}, convert's scaling on ${convert_cpus:-any}" | tee -a "$results"

status=0
# Notes the status of one benchmark: a failure wins over a target missed.
note() {
  local s=$1
  if [ "$s" -ne 0 ] && [ "$s" -ne 3 ]; then
    echo "== that benchmark failed ($s)" | tee -a "$results" >&2
    [ "$status" -eq 0 ] || [ "$status" -eq 3 ] && status=$s
  elif [ "$s" -eq 3 ] && [ "$status" -eq 0 ]; then
    status=3
  fi
  return 0
}

if wanted filter; then
  echo "== the filter and the exports over the family databases" | tee -a "$results"
  # Repetitions in random order, so that each benchmark meets the machine's
  # other work alike; the summary takes the fastest repetition of each.
  s=0
  pinned "$cpus" "$bin/mdbfilter_bench" --databases="$data" --host="$host" \
      --sqlite3="$(command -v sqlite3)" --benchmark_min_time=0.2 \
      --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
      "$@" | tee -a "$results" || s=$?
  note "$s"
fi
if wanted pass-over; then
  echo "== commands that pass over what they do not need" | tee -a "$results"
  s=0
  pinned "$cpus" "$bin/mdbbench_pass_over" --host="$host" --work="$data" | tee -a "$results" ||
    s=$?
  note "$s"
fi
if wanted convert-jobs; then
  echo "== convert over 1, 2, 4 and 8 workers" | tee -a "$results"
  s=0
  pinned "$convert_cpus" "$bin/mdbbench_convert_jobs" --host="$host" --databases="$data" \
      --rounds="$repetitions" | tee -a "$results" || s=$?
  note "$s"
fi
if wanted start; then
  echo "== the start of a command on a tiny file" | tee -a "$results"
  s=0
  pinned "$cpus" "$bin/mdbbench_start" --host="$host" --databases="$data" | tee -a "$results" ||
    s=$?
  note "$s"
fi
if wanted detection; then
  echo "== the code page detection in a small export" | tee -a "$results"
  s=0
  pinned "$cpus" "$bin/mdbbench_detection" --host="$host" --databases="$data" |
    tee -a "$results" || s=$?
  note "$s"
fi
if wanted sql; then
  echo "== SQL loads into PostgreSQL and MariaDB" | tee -a "$results"
  s=0
  pinned "$cpus" "$bin/mdbbench_sql_load" --host="$host" --databases="$data" \
      --rounds="$repetitions" | tee -a "$results" || s=$?
  note "$s"
fi

echo "== targets (the whole run took $SECONDS s)" | tee -a "$results"
grep -E 'target|: holds|: FAILS|DOES NOT HOLD|skipped: ' "$results" | grep -v '^== ' || true
if [ "$status" -eq 3 ]; then
  echo "== not every target holds (see above); the figures are in $results"
elif [ "$status" -ne 0 ]; then
  echo "== a benchmark failed ($status)" >&2
fi
exit "$status"
