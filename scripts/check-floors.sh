#!/bin/sh
# check-floors.sh [SOURCE_DIR]
# Fails on an include that runs upward. The folders of the filter and of the
# command-line host stand in floors, each including only from its own floor
# and those below it:
#   filter (src/): entry > records > catalog > pages > base > platform
#   host (host/):  main.cpp > commands > formats > reading > io > text > system
# and include/mdbfilter, the host interface, lies below them all. Every
# quoted include names its floor ("pages/page_read.h", "reading/file_layout.h");
# in host/ one that names none is refused too. The host (host/), the fuzz
# target (fuzz/) and the benchmarks (bench/) include nothing from src/: a
# header of src/ is one named by its floor or one that exists under src/.
set -eu
LC_ALL=C
export LC_ALL
root=${1:-.}
cd "$root"

src_floors="platform base pages catalog records entry"
host_floors="system text io reading formats commands main"
# rank FLOORS NAME: NAME's place among FLOORS counted from 1, 0 for none.
rank() {
  i=0
  for f in $1; do
    i=$((i + 1))
    if [ "$f" = "$2" ]; then
      echo "$i"
      return
    fi
  done
  echo 0
}

bad=0
fail() {
  echo "check-floors: $*" >&2
  bad=1
}
# Every quoted include, as "file:line:header".
includes() {
  grep -rn --include='*.h' --include='*.cpp' --include='*.c' \
    -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$@" 2>/dev/null |
    sed -E 's/^([^:]*):([0-9]+):[^"]*"([^"]*)".*/\1:\2:\3/'
}
sources() {
  [ -d "$1" ] || return 0
  find "$1" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort
}
# The floor of a file of host/: its folder, or main for host/main.cpp.
host_floor() {
  rel=${1#host/}
  case $rel in
    main.cpp) echo main ;;
    */*) echo "${rel%%/*}" ;;
    *) echo "" ;;
  esac
}

for file in $(sources src); do
  from=$(echo "$file" | cut -d/ -f2)
  [ "$(rank "$src_floors" "$from")" -gt 0 ] || fail "$file is in no floor ($src_floors)"
done
for line in $(includes src); do
  file=${line%%:*}
  header=${line##*:}
  from=$(echo "$file" | cut -d/ -f2)
  to=${header%%/*}
  [ "$to" = "$header" ] && to=""
  rf=$(rank "$src_floors" "$from")
  rt=$(rank "$src_floors" "$to")
  if [ "$rf" -gt 0 ] && [ "$rt" -gt "$rf" ]; then
    fail "${line%:*} includes \"$header\": $to stands above $from"
  fi
done

for file in $(sources host); do
  from=$(host_floor "$file")
  [ "$(rank "$host_floors" "$from")" -gt 0 ] ||
    fail "$file is in no floor (host/main.cpp, or host/FLOOR/ of: $host_floors)"
done
for line in $(includes host); do
  file=${line%%:*}
  header=${line##*:}
  from=$(host_floor "$file")
  to=${header%%/*}
  [ "$to" = "$header" ] && to=""
  rf=$(rank "$host_floors" "$from")
  rt=$(rank "$host_floors" "$to")
  if [ "$to" = mdbfilter ] || [ "$rf" -eq 0 ]; then
    continue
  elif [ "$rt" -eq 0 ]; then
    [ "$(rank "$src_floors" "$to")" -gt 0 ] || [ -f "src/$header" ] ||
      fail "${line%:*} includes \"$header\", which names no floor (write FLOOR/$header)"
  elif [ "$rt" -gt "$rf" ]; then
    fail "${line%:*} includes \"$header\": $to stands above $from"
  fi
done

for dir in host fuzz bench; do
  [ -d "$dir" ] || continue
  for line in $(includes "$dir"); do
    header=${line##*:}
    to=${header%%/*}
    if [ "$(rank "$src_floors" "$to")" -gt 0 ] || [ -f "src/$header" ]; then
      fail "${line%:*} includes \"$header\" from src/"
    fi
  done
done

if [ "$bad" -ne 0 ]; then
  echo "check-floors: an include runs upward or out of the host interface" >&2
  exit 1
fi
echo "check-floors: every include runs down"
