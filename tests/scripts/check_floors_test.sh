#!/bin/sh
# check_floors_test.sh CHECKER
# The floor check on small planted trees: a tree whose includes all run down
# passes, and each planted fault fails it with a line naming the include.
set -u
checker=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/check-floors.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
tree="$tmp/tree"
. "$(dirname "$0")/expect.sh"

# A sound tree: a filter of two floors, a host of three and its main.cpp.
plant_sound() {
  rm -rf "$tmp/tree"
  mkdir -p "$tmp/tree/src/base" "$tmp/tree/src/pages" "$tmp/tree/host/system" \
    "$tmp/tree/host/reading" "$tmp/tree/host/commands"
  cd "$tmp/tree" || exit 1
  printf '#include "mdbfilter/mdbfilter.h"\n' >src/base/record.h
  printf '#include "base/record.h"\n#include "pages/page.h"\n' >src/pages/page.cpp
  printf '#include <cstdint>\n' >src/pages/page.h
  printf '#include "mdbfilter/mdbfilter.h"\n' >host/system/span.h
  printf '#include "system/span.h"\n' >host/reading/reader.h
  printf '#include "reading/reader.h"\n#include "system/span.h"\n' >host/commands/run.cpp
  printf '#include "commands/run.h"\n' >host/main.cpp
}


plant_sound
expect "a sound tree" pass

plant_sound
printf '#include "pages/page.h"\n' >>src/base/record.h
expect "an upward include in src/" fail 'src/base/record.h:2 includes "pages/page.h": pages stands above base'

plant_sound
printf '#include "commands/run.h"\n' >>host/reading/reader.h
expect "an upward include in host/" fail \
  'host/reading/reader.h:2 includes "commands/run.h": commands stands above reading'

plant_sound
printf '#include "reader.h"\n' >>host/reading/reader.h
expect "an include in host/ that names no floor" fail 'includes "reader.h", which names no floor'

plant_sound
printf '#include "base/record.h"\n' >>host/reading/reader.h
expect "the host including from src/" fail 'includes "base/record.h" from src/'

plant_sound
printf '\n' >host/loose.cpp
expect "a host file outside the floors" fail 'host/loose.cpp is in no floor'

plant_sound
mkdir -p src/extra && printf '\n' >src/extra/thing.cpp
expect "a filter file outside the floors" fail 'src/extra/thing.cpp is in no floor'

exit $failed
