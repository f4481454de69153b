#!/bin/sh
# check-imports.sh DLL IMPORT...
# Fails unless the Windows DLL imports from exactly the DLLs named (names
# compared without regard to case). An IMPORT of the form NAME:FUNCTION also
# requires FUNCTION to be imported from NAME. Reads `objdump -p`.
set -eu
LC_ALL=C
export LC_ALL
lib=$1
shift
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# "dll function" per imported function, dll names in lower case.
"$objdump" -p "$lib" | awk '
  /^\tDLL Name: / { dll = tolower($3); print dll, "-"; next }
  dll != "" && /^\t[0-9a-fA-F]+\t +[0-9]+ +[^ ]+/ { print dll, $NF; next }
  /^$/ { dll = "" }
' >"$tmp/imports"
awk '{print $1}' "$tmp/imports" | sort -u >"$tmp/have"

: >"$tmp/want"
status=0
for item in "$@"; do
  dll=$(printf '%s\n' "${item%%:*}" | tr '[:upper:]' '[:lower:]')
  echo "$dll" >>"$tmp/want"
  case $item in
    *:*)
      fn=${item#*:}
      if ! grep -qx "$dll $fn" "$tmp/imports"; then
        echo "check-imports: $lib does not import $fn from $dll" >&2
        status=1
      fi
      ;;
  esac
done
sort -u -o "$tmp/want" "$tmp/want"
if ! diff -u "$tmp/want" "$tmp/have"; then
  echo "check-imports: $lib imports from other DLLs than $*" >&2
  status=1
fi
[ $status -eq 0 ] && echo "check-imports: $(wc -l <"$tmp/have") DLLs, as expected"
exit $status
