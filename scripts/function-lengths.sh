#!/bin/sh
# function-lengths.sh [--max N] DIR...
# Lists the functions of the C and C++ sources under each DIR, longest
# first, as "LINES FILE:LINE NAME" (from the line that names the function to
# its closing brace; Universal Ctags finds them). With --max N only those
# longer than N lines are listed, and the script fails when there is one.
set -eu
max=
if [ "${1:-}" = "--max" ]; then
  max=$2
  shift 2
fi
[ $# -gt 0 ] || {
  echo "usage: function-lengths.sh [--max N] DIR..." >&2
  exit 2
}
command -v ctags >/dev/null 2>&1 || {
  echo "function-lengths: no ctags (Universal Ctags) on PATH" >&2
  exit 2
}
list=$(ctags -R --languages=C,C++ --langmap=C++:+.h --kinds-C=f --kinds-C++=f --fields=+ne \
  -x --_xformat='%{end} %{line} %{input} %{name}' "$@" |
  awk -v max="${max:-0}" '{ n = $1 - $2 + 1; if (n > max) print n, $3 ":" $2, $4 }' |
  sort -k1,1nr -k2,2)
[ -z "$list" ] || echo "$list"
if [ -n "$max" ] && [ -n "$list" ]; then
  echo "function-lengths: $(echo "$list" | wc -l) functions longer than $max lines" >&2
  exit 1
fi
exit 0
