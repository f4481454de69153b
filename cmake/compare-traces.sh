#!/bin/sh
# compare-traces.sh NATIVE_HOST WINDOWS_HOST DATABASE...
# Runs the `trace` command of both hosts on every database, with the options
# in NAME.args beside it where there is one, and fails unless the Windows host
# under Wine prints the same bytes and ends with the same status as the
# native host.
set -u
here=$(cd "$(dirname "$0")" && pwd)
native=$1
win=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

count=0
differ=0
for db in "$@"; do
  args=
  if [ -f "${db%.*}.args" ]; then args=$(cat "${db%.*}.args"); fi
  # shellcheck disable=SC2086 # the options are words
  "$native" trace $args "$db" >"$tmp/native" 2>"$tmp/native.err"
  nrc=$?
  # shellcheck disable=SC2086
  "$here/wine-run.sh" "$win" trace $args "$db" >"$tmp/win" 2>"$tmp/win.err"
  wrc=$?
  count=$((count + 1))
  if [ $nrc -ne $wrc ] || ! cmp -s "$tmp/native" "$tmp/win"; then
    differ=$((differ + 1))
    echo "DIFFERS: $db (status $nrc native, $wrc Windows)"
    if cmp -s "$tmp/native" "$tmp/win"; then
      :
    elif tr -d '\r' <"$tmp/win" | cmp -s - "$tmp/native"; then
      echo "  only the line ends differ: the Windows host writes CR LF (stdout not binary)"
    else
      diff "$tmp/native" "$tmp/win" | head -n 20
    fi
    head -n 5 "$tmp/win.err"
  fi
done
echo "compare-traces: $count databases, $differ differ"
[ $count -gt 0 ] && [ $differ -eq 0 ]
