#!/bin/sh
# compare-traces.sh [--native HOST] [--fixture TOOL] [--command "CMD OPTION..."]
#                   WINDOWS_HOST INPUT...
#
# Runs the `trace` command of the Windows host under Wine (through
# wine-run.sh beside this script) on every database and fails unless each
# trace is the right one:
#   --native HOST  the trace and exit status equal those of HOST, the host
#                  built for this system, byte for byte;
#   NAME.trace     beside a database: the trace is the one it holds (on
#                  FieldInfo lines of dataType=9 the display fields and
#                  storage do not count).
# A database with neither is an error. --command runs another command of
# both hosts in place of `trace` (such as "export --format jsonl") and
# compares their outputs and exit statuses; NAME.trace is not used then.
#
# INPUT is a database (NAME.mdb), a description (NAME.txt, written to a
# database with TOOL, the fixture writer built for this system, first), or
# a folder: every *.mdb and *.txt in it. The options in NAME.args beside an
# input are passed to `trace`; to another command only the --charset among
# them, which says how the file's text is to be read.
set -u
LC_ALL=C
export LC_ALL
here=$(cd "$(dirname "$0")" && pwd)
native=
fixture=
command=trace
while [ $# -gt 0 ]; do
  case $1 in
    --command)
      command=$2
      shift 2
      ;;
    --native)
      native=$2
      shift 2
      ;;
    --fixture)
      fixture=$2
      shift 2
      ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ]; then
  echo "usage: compare-traces.sh [--native HOST] [--fixture TOOL] [--command \"CMD OPTION...\"]" \
    "WINDOWS_HOST INPUT..." >&2
  exit 2
fi
win=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The inputs, folders opened, one a line.
: >"$tmp/inputs"
for input in "$@"; do
  if [ -d "$input" ]; then
    find "$input" -maxdepth 1 \( -name '*.mdb' -o -name '*.txt' \) -type f | sort >>"$tmp/inputs"
  else
    printf '%s\n' "$input" >>"$tmp/inputs"
  fi
done

# The --charset option among the words of an .args file.
charset_of() {
  # shellcheck disable=SC2086 # the options are words
  set -- $1
  while [ $# -gt 0 ]; do
    case $1 in
      --charset)
        echo "--charset ${2:-}"
        return
        ;;
      --charset=*)
        echo "$1"
        return
        ;;
    esac
    shift
  done
}

# The conformance rule: FieldInfo lines of dataType 9 without their display
# fields and storage.
comparable() {
  sed -e '/^FieldInfo .* dataType=9 /s/ displayKind=.*$//' "$1"
}

count=0
written=0
failed=0
fail() {
  failed=$((failed + 1))
  echo "DIFFERS: $1"
}
while IFS= read -r input; do
  count=$((count + 1))
  base=${input%.*}
  args=
  if [ -f "$base.args" ]; then args=$(cat "$base.args"); fi
  if [ "$command" != trace ]; then args=$(charset_of "$args"); fi
  db=$input
  case $input in
    *.txt)
      if [ -z "$fixture" ]; then
        fail "$input: a description, and no fixture writer given (--fixture)"
        continue
      fi
      db="$tmp/db$count.mdb"
      if ! "$fixture" "$input" "$db" >"$tmp/fixture.err" 2>&1 </dev/null; then
        fail "$input: the fixture writer refused it"
        cat "$tmp/fixture.err"
        continue
      fi
      written=$((written + 1))
      ;;
  esac
  # shellcheck disable=SC2086 # the options are words
  "$here/wine-run.sh" "$win" $command $args "$db" >"$tmp/win" 2>"$tmp/win.err" </dev/null
  wrc=$?
  compared=0
  if [ -n "$native" ]; then
    compared=1
    # shellcheck disable=SC2086
    "$native" $command $args "$db" >"$tmp/native" 2>"$tmp/native.err" </dev/null
    nrc=$?
    if [ $nrc -ne $wrc ] || ! cmp -s "$tmp/native" "$tmp/win"; then
      fail "$input: Windows (status $wrc) and native (status $nrc) outputs of $command differ"
      if tr -d '\r' <"$tmp/win" | cmp -s - "$tmp/native"; then
        echo "  only the line ends differ: the Windows host writes CR LF"
      else
        diff "$tmp/native" "$tmp/win" | head -n 20
      fi
      head -n 5 "$tmp/win.err"
      continue
    fi
  fi
  if [ "$command" = trace ] && [ -f "$base.trace" ]; then
    compared=1
    comparable "$base.trace" >"$tmp/expected"
    comparable "$tmp/win" >"$tmp/got"
    if ! cmp -s "$tmp/expected" "$tmp/got"; then
      fail "$input: the Windows trace (status $wrc) is not the one in $base.trace"
      diff "$tmp/expected" "$tmp/got" | head -n 20
      head -n 5 "$tmp/win.err"
      continue
    fi
  fi
  if [ $compared -eq 0 ]; then
    fail "$input: nothing to compare with (no --native host, no $base.trace)"
  fi
done <"$tmp/inputs"
echo "compare-traces: $command: $count databases ($written written from descriptions), $failed differ"
[ $count -gt 0 ] && [ $failed -eq 0 ]
