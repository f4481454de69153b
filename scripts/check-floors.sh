#!/bin/sh
# check-floors.sh SOURCE_DIR
# Fails on an include that runs upward. The filter's folders stand in floors,
# each including only from its own floor and those below it:
#   entry > records > catalog > pages > base > platform > include/
# (include/mdbfilter, the host interface, lies below them all). The host
# (host/), the fuzz target (fuzz/) and the benchmarks (bench/) include nothing
# from src/: a header of src/ is one named by its floor ("pages/page_read.h")
# or one that exists under src/.
set -eu
LC_ALL=C
export LC_ALL
root=${1:-.}
cd "$root"

floors="platform base pages catalog records entry"
rank() {
  i=0
  for f in $floors; do
    i=$((i + 1))
    if [ "$f" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo 0  # include/mdbfilter and system headers: below every floor
}

bad=0
# Every quoted include, as "file:line:header".
includes() {
  grep -rn --include='*.h' --include='*.cpp' --include='*.c' \
    -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$@" 2>/dev/null |
    sed -E 's/^([^:]*):([0-9]+):[^"]*"([^"]*)".*/\1:\2:\3/'
}

for line in $(includes src); do
  file=${line%%:*}
  header=${line##*:}
  from=$(echo "$file" | cut -d/ -f2)
  to=${header%%/*}
  [ "$to" = "$header" ] && to=""
  rf=$(rank "$from")
  rt=$(rank "$to")
  if [ "$rf" -eq 0 ]; then
    echo "check-floors: $file is in no floor ($floors)" >&2
    bad=1
  elif [ "$rt" -gt "$rf" ]; then
    echo "check-floors: ${line%:*} includes \"$header\": $to stands above $from" >&2
    bad=1
  fi
done

for dir in host fuzz bench; do
  [ -d "$dir" ] || continue
  for line in $(includes "$dir"); do
    header=${line##*:}
    to=${header%%/*}
    if [ "$(rank "$to")" -gt 0 ] || [ -f "src/$header" ]; then
      echo "check-floors: ${line%:*} includes \"$header\" from src/" >&2
      bad=1
    fi
  done
done

if [ "$bad" -ne 0 ]; then
  echo "check-floors: an include runs upward or out of the host interface" >&2
  exit 1
fi
echo "check-floors: every include runs down"
