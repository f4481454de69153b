#!/bin/sh
# check-exports.sh LIBRARY NAMES_FILE [ALIAS=TARGET ...]
# Fails unless the library's exported names equal the list in NAMES_FILE and
# each ALIAS has the same address as its TARGET. Reads `objdump -p` for a PE
# file (the Windows DLL) and `nm -D` for an ELF file.
set -eu
LC_ALL=C
export LC_ALL
lib=$1
names=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if od -A n -N 2 -c "$lib" | grep -q 'M *Z'; then
  objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
  "$objdump" -p "$lib" >"$tmp/dump"
  # objdump prints the export address table as
  #   [   0] +base[   1] 14c0 Export RVA
  # and the name table as "[index] name", index into the address table.
  # Gives "name RVA" per exported name, and "#ordinal-only index" for an
  # address no name refers to.
  awk '
    function index_of(line) { sub(/^[ \t]*\[ */, "", line); sub(/\].*/, "", line); return line + 0 }
    /^Export Address Table -- / { eat = 1; next }
    eat && /^[ \t]*\[ *[0-9]+\] \+base\[ *[0-9]+\] +[0-9a-fA-F]+ / {
      rva = $0; sub(/^.*\+base\[ *[0-9]+\] +/, "", rva); sub(/ .*/, "", rva)
      addr[index_of($0)] = rva; n++; next
    }
    eat { eat = 0 }
    /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && /^[ \t]*\[ *[0-9]+\] [^ ]+$/ {
      i = index_of($0); name = $NF; named[i] = 1; print name, (i in addr ? addr[i] : "?"); next
    }
    names { names = 0 }
    END { for (i in addr) if (!(i in named)) print "#ordinal-only", i }
  ' "$tmp/dump" >"$tmp/pairs"
  awk '{print $1}' "$tmp/pairs" | sort >"$tmp/have"
  addr_of() { awk -v n="$1" '$1==n{print $2}' "$tmp/pairs"; }
else
  nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWDdBbRrVvi]$/ {print $3}' | sort >"$tmp/all"
  grep -v -E '^(_init|_fini)$' "$tmp/all" >"$tmp/have" || true
  addr_of() { nm -D --defined-only "$lib" | awk -v n="$1" '$3==n{print $1}'; }
fi

sort "$names" >"$tmp/want"
if ! diff -u "$tmp/want" "$tmp/have"; then
  echo "check-exports: exported names differ from $names" >&2
  exit 1
fi
for pair in "$@"; do
  a=${pair%%=*}
  b=${pair#*=}
  aa=$(addr_of "$a")
  bb=$(addr_of "$b")
  if [ -z "$aa" ] || [ "$aa" != "$bb" ]; then
    echo "check-exports: $a ($aa) and $b ($bb) are not one address" >&2
    exit 1
  fi
done
echo "check-exports: $(wc -l <"$tmp/want") names, aliases ok"
