#!/bin/sh
# check_run_paths_test.sh CHECKER CC
# The run path check on small libraries built with the run paths of each
# case: absolute and $ORIGIN folders pass, an empty or a relative element
# fails with a line naming it, and a library without a run path passes.
set -u
checker=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cc=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/check-run-paths.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/expect.sh"
echo 'int f(void) { return 1; }' >"$tmp/f.c"
# planted NAME RUNPATH: the library the next expect reads.
planted() {
  tree=$tmp/$1.so
  "$cc" -shared -fPIC -o "$tree" "$tmp/f.c" ${2:+-Wl,--enable-new-dtags,-rpath,"$2"} ||
    { echo "FAILED: cannot build $1"; exit 1; }
}
planted none ''
expect "no run path" pass
planted sound '$ORIGIN/../lib:$ORIGIN:/opt/lib'
expect "absolute and \$ORIGIN folders" pass
planted trailing '/opt/lib:'
expect "an empty element at the end" fail "has an empty element"
planted middle '$ORIGIN::/opt/lib'
expect "an empty element inside" fail "has an empty element"
planted relative 'lib:/opt/lib'
expect "a relative element" fail "has the relative element 'lib'"
planted dotted '$ORIGINAL/lib'
expect "a folder only named like \$ORIGIN" fail "has the relative element '\$ORIGINAL/lib'"
exit $failed
