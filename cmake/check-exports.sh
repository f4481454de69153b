#!/bin/sh
# check-exports.sh LIBRARY NAMES_FILE [ALIAS=TARGET ...]
# Fails unless the library's exported names equal the list in NAMES_FILE and
# each ALIAS has the same address as its TARGET. Reads `objdump -p` for a PE
# file (the Windows DLL) and `nm -D` for an ELF file.
set -eu
lib=$1
names=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if od -A n -N 2 -c "$lib" | grep -q 'M *Z'; then
  objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
  "$objdump" -p "$lib" >"$tmp/dump"
  # The name-pointer table: "[index] name"; the address table: "[index] +base[n] RVA".
  awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^\t\[/{print $2} t&&!/^\t\[/{t=0}' \
    "$tmp/dump" | sort >"$tmp/have"
  addr_of() {
    idx=$(awk -v n="$1" '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&$2==n{gsub(/[\[\]]/,"",$1);print $1}' "$tmp/dump")
    awk -v i="$idx" '/Export Address Table/{t=1;next} t&&/^\t\[/{x=$1;gsub(/[\[\] ]/,"",x); if (x+0==i+0) {print $3; exit}}' "$tmp/dump"
  }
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
