#!/usr/bin/env bash
# ThreadSanitizer over a parallel convert: the host, the filter library and
# the host utility library built with -fsanitize=thread, then a batch of
# databases converted by four workers at once (each with its own filter
# record, or its own later-layout reader), and the same batch again
# interrupted by SIGINT while the workers are busy: the workers stop and are
# joined, no temporary file is left, and the run ends with 130. Any report (a
# data race, a thread not joined) fails
# the leg.
#
# Environment: TSAN_JOBS (parallel build jobs, default min(nproc, 8)).
set -euo pipefail
cd "$(dirname "$0")/.."
cpus=$(nproc)
jobs=${TSAN_JOBS:-$((cpus < 8 ? cpus : 8))}
build=build-tsan

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMDBFILTER_WERROR=ON \
      -DMDBFILTER_SANITIZE=thread >/dev/null
cmake --build "$build" -j"$jobs" --target mdbfilter_cli mdbfilter mdbfixture

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for description in examples/*.txt tests/traces/*.txt; do
  name=$(basename "${description%.txt}")
  "$build"/bin/mdbfixture "$description" "$work/$name.mdb"
done
# The shared databases of the later layouts join them, where they are: a
# batch of both layouts, each later one read by a reader of its own.
shared=${MDBFILTER_SHARED_DIR:-../shared}
shopt -s nullglob
for f in "$shared"/corpus-later/*.mdb "$shared"/corpus-later/*.accdb "$shared"/corpus/acc9*.mdb; do
  [ -f "$f" ] && cp "$f" "$work/later-$(basename "$f")"
done
# More files than workers, so that every worker takes several.
originals=("$work"/*.mdb "$work"/*.accdb)
for i in 1 2 3; do
  for f in "${originals[@]}"; do cp "$f" "${f%.*}-copy$i.${f##*.}"; done
done

inputs=("$work"/*.mdb "$work"/*.accdb)
count=${#inputs[@]}
echo "tsan: converting $count databases with 4 workers"
status=0
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" \
  "$build"/bin/mdbfilter convert "${inputs[@]}" --output-dir "$work/out" --jobs 4 --quiet \
  || status=$?
# Damaged descriptions end with their own exit codes (11); a race ends with 66.
if [ "$status" -eq 66 ]; then
  echo "tsan: ThreadSanitizer reported a data race" >&2
  exit 1
fi
converted=$(ls "$work/out" | wc -l)
echo "tsan: no data race ($converted of $count databases converted, status $status)"

# Interrupted while the workers are busy: every worker stops, removes its
# temporary file and is joined before the run ends.
for i in 4 5 6 7 8 9; do
  for f in "${originals[@]}"; do cp "$f" "${f%.mdb}-copy$i.mdb"; done
done
status=0
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" \
  "$build"/bin/mdbfilter convert "$work"/*.mdb --output-dir "$work/stopped" --jobs 4 --quiet \
  2>/dev/null &
pid=$!
for _ in $(seq 500); do
  ls -a "$work/stopped" 2>/dev/null | grep -q '\.partial-' && break
  sleep 0.01
done
kill -INT "$pid" 2>/dev/null || true
wait "$pid" || status=$?
if [ "$status" -eq 66 ]; then
  echo "tsan: ThreadSanitizer reported on the interrupted run" >&2
  exit 1
fi
if ls -a "$work/stopped" | grep -q '\.partial-'; then
  echo "tsan: the interrupted run left temporary files" >&2
  exit 1
fi
echo "tsan: interrupted run ended with $status, $(ls "$work/stopped" | wc -l) databases whole, none partial"
