#!/usr/bin/env bash
# Builds everything, writes the sample databases from their descriptions in
# examples/ with the project's fixture writer, and converts each to SQLite.
# The databases and their SQLite files land in build/examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# The same build as scripts/test-all.sh makes, so that the two share build/.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMDBFILTER_WERROR=ON >/dev/null
cmake --build build -j"$jobs"

out=build/examples
mkdir -p "$out"
for description in examples/*.txt; do
  name=$(basename "$description" .txt)
  build/bin/mdbfixture "$description" "$out/$name.mdb"
done

# The newer-variant sample holds Shift-JIS text, so the reader is told so.
build/bin/mdbfilter convert "$out/shop-older.mdb" --output-dir "$out" --force
build/bin/mdbfilter convert "$out/staff-newer.mdb" --charset sjis --output-dir "$out" --force
for db in "$out"/*.mdb; do
  echo "== $db"
  build/bin/mdbfilter tables "$db" --counts
done
