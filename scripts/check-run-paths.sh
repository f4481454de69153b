#!/bin/sh
# check-run-paths.sh FILE...
# Fails unless every element of each ELF file's run path (RUNPATH or RPATH)
# is an absolute folder or one from $ORIGIN. An empty element, or a relative
# one, names the current directory or a folder in it, where the loader would
# then look for every library the program needs. Reads `readelf -d`.
set -eu
readelf=${READELF:-readelf}
status=0
for file in "$@"; do
  if ! dynamic=$("$readelf" -d "$file" 2>&1); then
    echo "check-run-paths: cannot read $file: $dynamic" >&2
    status=1
    continue
  fi
  paths=$(printf '%s\n' "$dynamic" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
  [ -n "$paths" ] || continue
  # A colon at either end, or two in a row, make an empty element.
  case ":$paths:" in
    *::*) echo "$file: its run path '$paths' has an empty element (the current directory)"
          status=1 ;;
  esac
  old_ifs=$IFS
  IFS=:
  set -f
  for element in $paths; do
    case $element in
      '' | /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
      *) echo "$file: its run path '$paths' has the relative element '$element'"
         status=1 ;;
    esac
  done
  set +f
  IFS=$old_ifs
done
exit $status
