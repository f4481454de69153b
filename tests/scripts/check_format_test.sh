#!/bin/sh
# check_format_test.sh CHECKER CLANG_FORMAT_FILE
# The format check on a small planted repository: formatted sources pass, a
# misformatted one fails it with a line naming the file, and a file git does
# not track is not looked at.
set -u
checker=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
style=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/check-format.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
tree="$tmp"
. "$(dirname "$0")/expect.sh"
cd "$tmp" || exit 1
git init -q . && cp "$style" .clang-format || exit 1
printf 'int Add(int a, int b) {\n  return a + b;\n}\n' >sound.cpp
git add .clang-format sound.cpp


expect "formatted sources" pass
printf 'int   Sub(int a,int b){return a-b;}\n' >untracked.cpp
expect "a misformatted file git does not track" pass
mkdir -p floor && mv untracked.cpp floor/messy.h && git add floor/messy.h
expect "a misformatted tracked header" fail "floor/messy.h is not formatted"
exit $failed
