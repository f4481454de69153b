#!/usr/bin/env bash
# The Windows x64 leg of CI: cross-builds the filter, its tests and the host
# with mingw-w64 into build-win/ and runs the tests under 64-bit Wine.
# Run from the repository root; non-interactive and safe to run again.
#
# Exit status: ctest's (0 all passed), 1 for any failure before the tests,
# 0 with a "windows leg SKIPPED" line only when apt has no answer for the two
# packages (no such package, or the archive cannot be reached).
#
# Environment: MDBFILTER_SHARED_DIR (passed to CMake when set), WIN_JOBS
# (parallel jobs, default min(nproc, 8)), MDBFILTER_NATIVE_BUILD (the Linux
# build whose host the Windows traces are compared with; default build/,
# empty for none).
set -uo pipefail

WIN_PKGS="g++-mingw-w64-x86-64-posix wine64"
WINE64=/usr/lib/wine/wine64 # Debian puts no wine64 on PATH
WINESERVER=/usr/lib/wine/wineserver
build="build-win"
cpus=$(nproc)
jobs=${WIN_JOBS:-$((cpus < 8 ? cpus : 8))}
mkdir -p "$build"
aptlog=$build/apt.log
start=$SECONDS

win_tools_ok() {
  command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 && [ -x "$WINE64" ] && [ -x "$WINESERVER" ]
}

if ! win_tools_ok; then
  export DEBIAN_FRONTEND=noninteractive
  : >"$aptlog"
  apt-get -q update >>"$aptlog" 2>&1
  # shellcheck disable=SC2086
  if ! apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 $WIN_PKGS \
    >>"$aptlog" 2>&1; then
    if grep -qE 'Unable to locate package|has no installation candidate|Failed to fetch|Temporary failure resolving|Could not resolve|Unable to fetch' \
      "$aptlog"; then
      echo "windows leg SKIPPED: apt had no answer for: $WIN_PKGS"
      tail -n 5 "$aptlog"
      exit 0
    fi
    echo "windows leg FAILED: apt-get install failed"
    cat "$aptlog"
    exit 1
  fi
  win_tools_ok || {
    echo "windows leg FAILED: tools missing after install"
    exit 1
  }
  echo "windows leg: installed $WIN_PKGS in $((SECONDS - start)) s"
fi

# The Linux build (scripts/test-all.sh makes it in build/ before this leg):
# the Windows host's traces are compared with its host's, on databases its
# fixture writer writes. Brought up to date here, so that both hosts come
# from the same sources when the leg runs alone.
native=${MDBFILTER_NATIVE_BUILD-$PWD/build}
if [ -n "$native" ] && [ -f "$native/CMakeCache.txt" ]; then
  t=$SECONDS
  cmake --build "$native" -j"$jobs" --target mdbfilter_cli mdbfixture >"$build/native.log" 2>&1 || {
    echo "windows leg FAILED: the Linux host and fixture writer in $native do not build"
    tail -n 40 "$build/native.log"
    exit 1
  }
  echo "windows leg: Linux host and fixture writer in $native up to date in $((SECONDS - t)) s"
else
  echo "windows leg: NOTE no Linux build in ${native:-(none given)}; the comparison of the" \
    "Windows host's traces with the Linux host's is skipped (scripts/test-all.sh builds both)"
  native=
fi

cmake_args=(-S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
  -DMDBFILTER_WERROR=ON "-DMDBFILTER_NATIVE_BUILD=$native")
if [ -n "${MDBFILTER_SHARED_DIR:-}" ]; then
  cmake_args+=("-DMDBFILTER_SHARED_DIR=$MDBFILTER_SHARED_DIR")
fi
t=$SECONDS
cmake "${cmake_args[@]}" >"$build/configure.log" 2>&1 || {
  echo "windows leg FAILED: configure"
  cat "$build/configure.log"
  exit 1
}
cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 || {
  echo "windows leg FAILED: build"
  tail -n 80 "$build/build.log"
  exit 1
}
echo "windows leg: configured and built in $((SECONDS - t)) s"

# One prefix per build tree; scripts/wine-run.sh and ctest share these settings.
# TMPDIR stays as it is for every wine call: the server's socket directory
# lives under it.
export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# shellcheck disable=SC2317 # called from the EXIT trap
stop_wine() {
  "$WINESERVER" -k 2>/dev/null
  "$WINESERVER" -w 2>/dev/null
  # Debian's wineserver keeps its sockets in ${TMPDIR:-/tmp}/wine-XXXXXX,
  # named in the prefix; nothing else removes it.
  if [ -f "$WINEPREFIX/wineserver" ]; then
    dir=$(cat "$WINEPREFIX/wineserver")
    case $dir in
      wine-?*) rm -rf "${TMPDIR:-/tmp}/$dir" ;;
    esac
  fi
}
trap stop_wine EXIT
t=$SECONDS
# A server still up on this prefix (from a run by hand, or one that was
# killed) may be on its way out, and it would keep the persistent one from
# starting: end it first.
"$WINESERVER" -k </dev/null >/dev/null 2>&1
"$WINESERVER" -w </dev/null >/dev/null 2>&1
# A persistent server: no restart between the test processes.
"$WINESERVER" -p </dev/null >/dev/null 2>&1
# Make the prefix now, before ctest starts tests in parallel.
scripts/wine-run.sh cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || {
  echo "windows leg FAILED: wine could not start"
  exit 1
}
echo "windows leg: wine ready in $((SECONDS - t)) s"

t=$SECONDS
ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 300 -j"$jobs"
rc=$?
echo "windows leg: tests ran in $((SECONDS - t)) s (leg $((SECONDS - start)) s), ctest rc $rc"
exit $rc
