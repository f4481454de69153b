#!/bin/sh
# check-format.sh [SOURCE_DIR]
# Fails unless every C and C++ source that git tracks under SOURCE_DIR is
# formatted as its .clang-format says (clang-format --dry-run --Werror),
# naming each file that is not. CLANG_FORMAT names the program.
set -eu
root=${1:-.}
cd "$root"
format=${CLANG_FORMAT:-clang-format}
list=$(mktemp "${TMPDIR:-/tmp}/check-format.XXXXXX")
trap 'rm -f "$list"' EXIT
# Tracked and present (a file deleted but not yet committed is left out).
git ls-files -- '*.h' '*.cpp' '*.c' | while IFS= read -r f; do
  if [ -f "$f" ]; then echo "$f"; fi
done >"$list"
count=$(grep -c . "$list" || true)
# One run over them all; only when it fails, one a file to name them.
if tr '\n' '\0' <"$list" | xargs -0 "$format" --dry-run --Werror >/dev/null 2>&1; then
  echo "check-format: $count files formatted as .clang-format says"
  exit 0
fi
bad=0
while IFS= read -r file; do
  if ! "$format" --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "check-format: $file is not formatted (clang-format -i $file)" >&2
    bad=1
  fi
done <"$list"
[ "$bad" -ne 0 ] || echo "check-format: $format failed on the list of files" >&2
exit 1
