#!/usr/bin/env bash
# Builds the two fuzz targets with clang and runs them on a seed corpus for
# a fixed time in three processes side by side: the lifecycle target in two
# (one reads whole files, then compares a table per step with a record per
# step; the other goes back to saved positions, then meets a SoBail that
# returns), and the host's reading layer and writers in the third. Then,
# where the build has the later layouts, a short run over the host's side of
# the later-layout reader's protocol, seeded with what the real reader says
# on the shared databases. Fails on any crash, sanitizer report, finding,
# hang (-timeout) or memory blow-up (-rss_limit_mb).
#
#   FUZZ_SECONDS   wall-clock seconds of fuzzing (default 150)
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
cmake --build "$build" -j"$(nproc)" --target mdbfilter_fuzz mdbhost_fuzz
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
host_seeds="$build/host-seeds"
rm -rf "$seeds" "$host_seeds"
rm -f "$build"/fuzz-mode*.log "$build"/fuzz-host.log "$build"/fuzz-later.log
mkdir -p "$seeds" "$host_seeds" "$build/artifacts"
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
# The host target's two-byte header (see fuzz/host_reading_fuzzer.cpp):
# the code page detected; windows-1252 with --keep-going, control
# characters kept, tab-separated CSV without headers and with a null text,
# SQL that drops its tables, JSON per table; Shift_JIS with hex binary
# values and rows-only SQL; windows-1253 with binary values as bytes and
# tables passed over; windows-1251 with --keep-going, base64 and a null text;
# then with the structure read first: the code page detected; windows-1252
# with --keep-going, control characters kept, base64 and SQL that drops its
# tables; windows-1253 with binary values as bytes and rows-only SQL.
host_headers=('\x00\x00' '\x19\x5e' '\x2c\x21' '\xe2\x03' '\x4b\x08' '\x00\x80' '\x59\x90'
              '\x62\xa0')
add_host_seed() {  # file, name
  local i=0
  for h in "${host_headers[@]}"; do
    { printf "$h"; cat "$1"; } >"$host_seeds/$2-$i"
    i=$((i + 1))
  done
}
add_seed() {  # file, name
  local i=0
  for h in "${headers[@]}"; do
    { printf "$h"; cat "$1"; } >"$seeds/$2-$i"
    i=$((i + 1))
  done
  add_host_seed "$1" "$2"
}
# The fixture writer's databases, behind the host target's headers too.
for f in "$seeds"/fixture-*-0; do
  [ -e "$f" ] || continue
  tail -c +6 "$f" >"$build/seed-image"
  add_host_seed "$build/seed-image" "$(basename "$f" -0)"
done
rm -f "$build/seed-image"
if [ -d "$shared/conformance-next" ]; then
  for f in "$shared"/conformance-next/*.mdb; do add_seed "$f" "conformance-$(basename "$f" .mdb)"; done
fi
if [ -d "$shared/corpus" ]; then
  for f in "$shared"/corpus/*; do
    case "$f" in *.json) continue ;; esac
    [ "$(stat -c %s "$f")" -le 131072 ] && add_seed "$f" "corpus-$(basename "$f")"
  done
fi
echo "$(ls "$seeds" | wc -l) seeds, $(ls "$host_seeds" | wc -l) for the host target"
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

# The host target keeps standard error closed (the host's warnings would
# fill the log); sanitizer reports still reach the log, and its own
# findings go to standard output.
run_host() {  # seconds, log
  mkdir -p "$build/corpus-host"
  ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64 \
    "$build/bin/mdbhost_fuzz" "$build/corpus-host" "$host_seeds" \
    -dict=fuzz/mdb.dict -max_len=131072 -timeout=10 -rss_limit_mb=2048 \
    -max_total_time="$1" -print_final_stats=1 -close_fd_mask=2 \
    -artifact_prefix="$build/artifacts/host-" >"$2" 2>&1
}

echo "-- fuzzing for ${seconds}s (modes 0 then 3, alongside modes 1 then 2, alongside the host target)"
{ run 0 "$half" "$build/fuzz-mode0.log" && run 3 "$(( seconds - half ))" "$build/fuzz-mode3.log"; } &
first=$!
run_host "$seconds" "$build/fuzz-host.log" &
host=$!
status=0
{ run 1 "$half" "$build/fuzz-mode1.log" && run 2 "$(( seconds - half ))" "$build/fuzz-mode2.log"; } ||
  status=1
wait "$first" || status=1
wait "$host" || status=1
if [ "$later" -eq 1 ] && [ "$status" -eq 0 ]; then
  echo "-- fuzzing the later layouts' protocol for ${later_seconds}s"
  mkdir -p "$build/corpus-later"
  ASAN_OPTIONS=detect_leaks=1 "$build/bin/mdbfilter_later_fuzz" "$build/corpus-later" \
    "$later_seeds" -max_len=131072 -timeout=5 -rss_limit_mb=1536 -close_fd_mask=2 \
    -max_total_time="$later_seconds" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/later-" >"$build/fuzz-later.log" 2>&1 || status=1
fi

logs=()
for m in 0 1 2 3; do logs+=("mode $m:$build/fuzz-mode$m.log"); done
logs+=("host:$build/fuzz-host.log" "later:$build/fuzz-later.log")
for entry in "${logs[@]}"; do
  name=${entry%%:*} log=${entry#*:}
  [ -f "$log" ] || continue
  summary=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -1 || true)
  echo "$name: ${summary:-no progress line}"
  grep -E '^stat::number_of_executed_units' "$log" || true
done
if [ "$status" -ne 0 ]; then
  for entry in "${logs[@]}"; do
    name=${entry%%:*} log=${entry#*:}
    if [ -f "$log" ] && grep -qE 'ERROR|finding:|deadly signal|timeout|out-of-memory' "$log"; then
      echo "== $name failed:"
      grep -vE '^#[0-9]+' "$log" | tail -60
    fi
  done
  ls -l "$build/artifacts"
  echo "fuzzing found a fault; the input is in $build/artifacts"
  exit 1
fi
echo "-- fuzzing found nothing"
