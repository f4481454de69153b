#!/bin/sh
# Runs a Windows console program under 64-bit Wine, headless and quietly, for
# ctest (CMAKE_CROSSCOMPILING_EMULATOR) and by hand:
#   scripts/wine-run.sh build-win/bin/mdbfilter_tests.exe --gtest_brief=1
: "${WINEPREFIX:=${TMPDIR:-/tmp}/wineprefix-$(id -u)}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# winedbg.exe=d: a crash ends the process with its exception code instead of
# racing an auto-attached debugger (which can turn the exit code into 0).
# mscoree,mshtml=: do not look for Mono/Gecko when the prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winedbg.exe=d;mscoree,mshtml=}"
unset DISPLAY WAYLAND_DISPLAY
wine=
for w in "${WINE64:-}" /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)" \
  "$(command -v wine 2>/dev/null)"; do
  if [ -n "$w" ] && [ -x "$w" ]; then
    wine=$w
    break
  fi
done
[ -n "$wine" ] || {
  echo "wine-run.sh: no 64-bit wine found" >&2
  exit 127
}
# Make the prefix once, under a lock: several wine processes creating the same
# new prefix at once (ctest -j) fail at random.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot </dev/null >/dev/null 2>&1
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# Wine may start wineserver and its service processes from this call; they
# outlive it and would keep the caller's stdout/stderr open (ctest then waits
# for them). So the program writes to files, which are copied out afterwards.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 125
trap 'rm -rf "$tmp"' EXIT
"$wine" "$@" >"$tmp/out" 2>"$tmp/err"
rc=$?
# Rarely Wine itself fails to start the program ("wine client error:0:
# recvmsg: Connection reset by peer", or status 1 and nothing at all on a
# loaded machine; our programs always say why they fail). Retry those cases
# once; the second run's status is passed on as it is, so a failure of the
# program itself still shows.
if [ $rc -ne 0 ] && [ ! -s "$tmp/out" ] &&
  { grep -q '^wine client error' "$tmp/err" || [ ! -s "$tmp/err" ]; }; then
  cat "$tmp/err" >&2
  echo "wine-run.sh: wine failed to start the program; retrying once" >&2
  "$wine" "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
fi
cat "$tmp/out"
cat "$tmp/err" >&2
if [ $rc -ne 0 ] && [ ! -s "$tmp/out" ] && [ ! -s "$tmp/err" ]; then
  echo "wine-run.sh: $1 ended with status $rc and no output" >&2
fi
exit $rc
