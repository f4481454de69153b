#!/usr/bin/env bash
# Builds the lifecycle fuzz target with clang and runs it on a seed corpus for
# a fixed time in two processes side by side: one reads whole files, then
# compares a table per step with a record per step; the other goes back to
# saved positions, then meets a SoBail that returns. Then, where the build
# has the later layouts, a short run over the host's side of the
# later-layout reader's protocol, seeded with what the real reader says on
# the shared databases. Fails on any crash, sanitizer report, finding, hang
# (-timeout) or memory blow-up (-rss_limit_mb).
#
#   FUZZ_SECONDS   wall-clock seconds of fuzzing the filter (default 150)
#   FUZZ_LATER_SECONDS  seconds of fuzzing the later layouts' protocol (30)
#   FUZZ_BUILD     build folder (default build-fuzz)
#   MDBFILTER_SHARED_DIR  shared folder whose databases join the seeds
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${FUZZ_BUILD:-build-fuzz}
seconds=${FUZZ_SECONDS:-150}
later_seconds=${FUZZ_LATER_SECONDS:-30}
half=$(( seconds / 2 ))
shared=${MDBFILTER_SHARED_DIR:-$root/../shared}

echo "-- building the fuzz target"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMDBFILTER_WERROR=ON -DMDBFILTER_FUZZ=ON -DMDBFILTER_TESTS=OFF -DMDBFILTER_HOST=ON -DMDBFILTER_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target mdbfilter_fuzz
later=0
if cmake --build "$build" --target help | grep -q '^mdbfilter_later_fuzz:'; then
  later=1
  cmake --build "$build" -j"$(nproc)" --target mdbfilter_later_fuzz mdbfilter_later_fuzz_seeds \
    mdbfilter_later_reader
fi
if cmake --build "$build" --target help | grep -q '^mdbfilter_fuzz_seeds'; then
  cmake --build "$build" -j"$(nproc)" --target mdbfilter_fuzz_seeds
fi

echo "-- writing the seeds"
seeds="$build/seeds"
rm -rf "$seeds"
rm -f "$build"/fuzz-mode*.log "$build"/fuzz-later.log
mkdir -p "$seeds" "$build/artifacts"
if [ -x "$build/bin/mdbfilter_fuzz_seeds" ]; then
  "$build/bin/mdbfilter_fuzz_seeds" fuzz/seed_databases.txt "$seeds"
fi
# Each input is a five-byte host control header and the file (see
# fuzz/lifecycle_fuzzer.cpp): plain reading; Shift-JIS with a step per
# record; steps through VwStreamReadRecord with short reads; KS C 5601 with
# section breaks answered 0, the handle buffering the end and a failing read;
# a step per record in a stream that claims 4 GB; plain reading with the
# four host options on (control characters kept, binary values, whole
# values, system tables); tables passed over, a table per step and a record
# per step through both entry points; the system tables alone, read plainly
# and from a saved position.
headers=('\x00\x00\x00\x00\x00' '\x24\x05\x00\x00\x00' '\x80\x33\x01\x20\x00'
         '\x4c\x02\x12\x07\x00' '\x20\x00\x80\x00\x00' '\x00\xd0\x00\x00\x01'
         '\x00\x20\x00\x00\x00' '\xa0\x25\x00\x00\x00' '\x00\x00\x00\x00\x01'
         '\x01\x85\x00\x00\x01')
add_seed() {  # file, name
  local i=0
  for h in "${headers[@]}"; do
    { printf "$h"; cat "$1"; } >"$seeds/$2-$i"
    i=$((i + 1))
  done
}
if [ -d "$shared/conformance-next" ]; then
  for f in "$shared"/conformance-next/*.mdb; do add_seed "$f" "conformance-$(basename "$f" .mdb)"; done
fi
if [ -d "$shared/corpus" ]; then
  for f in "$shared"/corpus/*; do
    case "$f" in *.json) continue ;; esac
    [ "$(stat -c %s "$f")" -le 131072 ] && add_seed "$f" "corpus-$(basename "$f")"
  done
fi
echo "$(ls "$seeds" | wc -l) seeds"
later_seeds="$build/later-seeds"
rm -rf "$later_seeds"
mkdir -p "$later_seeds"
if [ "$later" -eq 1 ] && [ -d "$shared/corpus-later" ]; then
  "$build/bin/mdbfilter_later_fuzz_seeds" "$build/bin/mdbfilter-later-reader" "$later_seeds" \
    "$shared"/corpus-later/*.mdb "$shared"/corpus-later/*.accdb "$shared"/corpus/acc9*.mdb
  echo "$(ls "$later_seeds" | wc -l) seeds of the later layouts' protocol"
fi

run() {  # mode, seconds, log
  mkdir -p "$build/corpus-mode$1"
  MDBFUZZ_MODE=$1 ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64 \
    "$build/bin/mdbfilter_fuzz" "$build/corpus-mode$1" "$seeds" \
    -dict=fuzz/mdb.dict -max_len=131072 -timeout=5 -rss_limit_mb=1536 \
    -max_total_time="$2" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/mode$1-" >"$3" 2>&1
}

echo "-- fuzzing for ${seconds}s (modes 0 then 3, alongside modes 1 then 2)"
{ run 0 "$half" "$build/fuzz-mode0.log" && run 3 "$(( seconds - half ))" "$build/fuzz-mode3.log"; } &
first=$!
status=0
{ run 1 "$half" "$build/fuzz-mode1.log" && run 2 "$(( seconds - half ))" "$build/fuzz-mode2.log"; } ||
  status=1
wait "$first" || status=1
if [ "$later" -eq 1 ] && [ "$status" -eq 0 ]; then
  echo "-- fuzzing the later layouts' protocol for ${later_seconds}s"
  mkdir -p "$build/corpus-later"
  ASAN_OPTIONS=detect_leaks=1 "$build/bin/mdbfilter_later_fuzz" "$build/corpus-later" \
    "$later_seeds" -max_len=131072 -timeout=5 -rss_limit_mb=1536 -close_fd_mask=2 \
    -max_total_time="$later_seconds" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/later-" >"$build/fuzz-later.log" 2>&1 || status=1
fi

for m in 0 1 2 3 later; do
  log="$build/fuzz-mode$m.log"
  [ "$m" = later ] && log="$build/fuzz-later.log"
  [ -f "$log" ] || continue
  summary=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -1 || true)
  echo "mode $m: ${summary:-no progress line}"
  grep -E '^stat::number_of_executed_units' "$log" || true
done
if [ "$status" -ne 0 ]; then
  for log in "$build"/fuzz-mode0.log "$build"/fuzz-mode1.log "$build"/fuzz-mode2.log \
    "$build"/fuzz-mode3.log "$build"/fuzz-later.log; do
    if [ -f "$log" ] && grep -qE 'ERROR|finding:|deadly signal|timeout|out-of-memory' "$log"; then
      echo "== $(basename "$log" .log) failed:"
      grep -vE '^#[0-9]+' "$log" | tail -60
    fi
  done
  ls -l "$build/artifacts"
  echo "fuzzing found a fault; the input is in $build/artifacts"
  exit 1
fi
echo "-- fuzzing found nothing"
