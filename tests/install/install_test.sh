#!/bin/sh
# The installed tree, as a user and a host author meet it: `cmake --install`
# into a temporary prefix, which is then moved (nothing may depend on where
# it was put), the installed mdbfilter run from another folder on the
# bundled sample, and the C host count_rows.c built against the installed
# header and library with pkg-config and with find_package(mdbfilter).
#
# Environment (tests/CMakeLists.txt sets it):
#   BUILD SOURCE      the build tree and the source tree
#   CMAKE GENERATOR   the CMake that built the tree and its generator
#   CC CFLAGS         the C compiler and flags the libraries need (sanitizers)
#   FIXTURE           the fixture writer, which writes the sample database
#   VERSION           the project version (M.m.p)
#   BINDIR LIBDIR INCLUDEDIR MANDIR   the install folders, relative to the prefix
#   LIBEXECDIR   the helper programs' folder, when the build has the
#                later-layout reader (empty otherwise)
#   SHARED       the shared folder of databases, when there is one
set -eu

fail() {
  echo "install test: $*" >&2
  exit 1
}
same() {  # expected-file actual-file what
  if ! cmp -s "$1" "$2"; then
    echo "install test: $3 differs (expected, then actual):" >&2
    cat "$1" >&2
    echo "--" >&2
    cat "$2" >&2
    exit 1
  fi
}

major=${VERSION%%.*}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$CMAKE" --install "$BUILD" --prefix "$tmp/staged" >"$tmp/install.log" ||
  { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
mv "$tmp/staged" "$tmp/prefix"
prefix=$(cd "$tmp/prefix" && pwd -P)
unset LD_LIBRARY_PATH

# Exactly the program, the two libraries, the headers, the two package
# descriptions and the manual: nothing of the tests, benchmarks or fuzzing.
cat >"$tmp/files.expected" <<EOF
$BINDIR/mdbfilter
$INCLUDEDIR/mdbfilter/hostutil.h
$INCLUDEDIR/mdbfilter/mdbfilter.h
$LIBDIR/cmake/mdbfilter/mdbfilterConfig.cmake
$LIBDIR/cmake/mdbfilter/mdbfilterConfigVersion.cmake
$LIBDIR/cmake/mdbfilter/mdbfilterTargets-CONFIG.cmake
$LIBDIR/cmake/mdbfilter/mdbfilterTargets.cmake
$LIBDIR/libhostutil.so
$LIBDIR/libhostutil.so.$major
$LIBDIR/libhostutil.so.$VERSION
$LIBDIR/libmdbfilter.so
$LIBDIR/libmdbfilter.so.$major
$LIBDIR/libmdbfilter.so.$VERSION
$LIBDIR/pkgconfig/mdbfilter.pc
$MANDIR/man1/mdbfilter.1
EOF
[ -z "${LIBEXECDIR:-}" ] || echo "$LIBEXECDIR/mdbfilter/mdbfilter-later-reader" >>"$tmp/files.expected"
(cd "$prefix" && find . ! -type d | sed 's|^\./||; s|mdbfilterTargets-[a-z]*\.cmake$|mdbfilterTargets-CONFIG.cmake|' |
  LC_ALL=C sort) >"$tmp/files"
LC_ALL=C sort "$tmp/files.expected" >"$tmp/files.sorted"
same "$tmp/files.sorted" "$tmp/files" "the installed files"

# The libraries carry their SONAME; the program finds them by a run path
# relative to itself, never one into the build tree.
for lib in mdbfilter hostutil; do
  soname=$(readelf -d "$prefix/$LIBDIR/lib$lib.so.$VERSION" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.$major" ] || fail "lib$lib has SONAME '$soname', not lib$lib.so.$major"
done
runpath=$(readelf -d "$prefix/$BINDIR/mdbfilter" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
case $runpath in
  '$ORIGIN/'*) ;;
  *) fail "the installed mdbfilter has the run path '$runpath', not one from \$ORIGIN" ;;
esac
sh "$SOURCE/scripts/check-run-paths.sh" "$prefix/$BINDIR/mdbfilter" \
  "$prefix/$LIBDIR/libmdbfilter.so.$VERSION" "$prefix/$LIBDIR/libhostutil.so.$VERSION" ||
  fail "a run path of the installed tree names the current directory"

# The sample, run from another folder: by its path, through PATH, and through
# a symbolic link elsewhere (as packages link programs into a bin folder).
mkdir "$tmp/data" "$tmp/elsewhere" "$tmp/links"
"$FIXTURE" "$SOURCE/examples/shop-older.txt" "$tmp/data/shop-older.mdb"
printf 'Customers\t3\nProducts\t3\nOrders\t2\n' >"$tmp/tables.expected"
ln -s "$prefix/$BINDIR/mdbfilter" "$tmp/links/mdbfilter"
cd "$tmp/elsewhere"
"$prefix/$BINDIR/mdbfilter" tables ../data/shop-older.mdb --counts >"$tmp/tables.path"
same "$tmp/tables.expected" "$tmp/tables.path" "mdbfilter tables run by its path"
PATH="$prefix/$BINDIR:$PATH" mdbfilter tables ../data/shop-older.mdb --counts >"$tmp/tables.on-path"
same "$tmp/tables.expected" "$tmp/tables.on-path" "mdbfilter tables run through PATH"
"$tmp/links/mdbfilter" tables ../data/shop-older.mdb --counts >"$tmp/tables.link"
same "$tmp/tables.expected" "$tmp/tables.link" "mdbfilter tables run through a symbolic link"
"$prefix/$BINDIR/mdbfilter" export ../data/shop-older.mdb Orders --format sql >"$tmp/orders.sql"
grep -q '^INSERT INTO "Orders"' "$tmp/orders.sql" || fail "export --format sql wrote no INSERT"
# The filter it loads is the installed one.
"$prefix/$BINDIR/mdbfilter" --version >"$tmp/version"
grep -q "^filter $prefix/$LIBDIR/libmdbfilter\.so\.$major, built " "$tmp/version" ||
  { cat "$tmp/version" >&2; fail "--version names another filter"; }

# A database of a later layout through the installed later-layout reader,
# found from the program's own place.
if [ -n "${LIBEXECDIR:-}" ]; then
  grep -q "by $prefix/$LIBEXECDIR/mdbfilter/mdbfilter-later-reader\$" "$tmp/version" ||
    { cat "$tmp/version" >&2; fail "--version names another later-layout reader"; }
  later=${SHARED:-}/corpus/acc97.mdb
  if [ -f "$later" ]; then
    printf 'Table1\t1\n' >"$tmp/later.expected"
    "$prefix/$BINDIR/mdbfilter" tables "$later" --counts >"$tmp/later.tables"
    same "$tmp/later.expected" "$tmp/later.tables" "the tables of a later layout"
  fi
fi

# The manual page is made from the help: every option and command that the
# help texts name is in it, and groff reads it without a warning.
man=$prefix/$MANDIR/man1/mdbfilter.1
if command -v groff >/dev/null 2>&1; then
  groff -man -Tascii -ww -P-bcou "$man" >"$tmp/man.txt" 2>"$tmp/groff.log"
  [ ! -s "$tmp/groff.log" ] || { cat "$tmp/groff.log" >&2; fail "groff warns about the manual page"; }
  "$prefix/$BINDIR/mdbfilter" --help >"$tmp/help"
  for c in $(awk '/^[^ ]/ || /^  [^ ]/ { s = $0; next } s == "COMMANDS" && /^    [a-z]/ { print $1 }' "$tmp/help"); do
    "$prefix/$BINDIR/mdbfilter" "$c" --help >>"$tmp/help"
    grep -q "^ *mdbfilter $c - " "$tmp/man.txt" || fail "the manual page has no part for $c"
  done
  for option in $(grep -o -- '--[a-z][a-z-]*' "$tmp/help" | sort -u); do
    grep -q -- "$option" "$tmp/man.txt" || fail "the manual page does not name $option"
  done
else
  grep -q '^\.TH MDBFILTER 1 ' "$man" || fail "the manual page has no .TH line"
fi

# A C host built with pkg-config against the installed header and library.
export PKG_CONFIG_PATH="$prefix/$LIBDIR/pkgconfig"
[ "$(pkg-config --modversion mdbfilter)" = "$VERSION" ] || fail "pkg-config gives another version"
# shellcheck disable=SC2046,SC2086 # the flags are words
"$CC" -std=c11 -Wall -Wextra -Werror -pedantic $CFLAGS $(pkg-config --cflags mdbfilter) \
  "$SOURCE/tests/install/count_rows.c" -o "$tmp/count_rows_pc" $(pkg-config --libs mdbfilter) \
  -Wl,-rpath,"$prefix/$LIBDIR"
"$tmp/count_rows_pc" ../data/shop-older.mdb >"$tmp/rows.pc"
same "$tmp/tables.expected" "$tmp/rows.pc" "the pkg-config host's tables"

# The same host with find_package(mdbfilter VERSION) and mdbfilter::mdbfilter;
# a version of another major is refused.
"$CMAKE" -S "$SOURCE/tests/install" -B "$tmp/cmake-host" -G "$GENERATOR" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$CC" -DCMAKE_C_FLAGS="$CFLAGS" \
  -DWANTED_VERSION="$VERSION" >"$tmp/cmake-host.log" 2>&1 ||
  { cat "$tmp/cmake-host.log" >&2; fail "find_package(mdbfilter $VERSION) failed"; }
"$CMAKE" --build "$tmp/cmake-host" >>"$tmp/cmake-host.log" 2>&1 ||
  { cat "$tmp/cmake-host.log" >&2; fail "the find_package host does not build"; }
"$tmp/cmake-host/count_rows" ../data/shop-older.mdb >"$tmp/rows.cmake"
same "$tmp/tables.expected" "$tmp/rows.cmake" "the find_package host's tables"
if "$CMAKE" -S "$SOURCE/tests/install" -B "$tmp/cmake-other" -G "$GENERATOR" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$CC" \
  -DWANTED_VERSION="$((major + 1)).0" >"$tmp/cmake-other.log" 2>&1; then
  fail "find_package(mdbfilter $((major + 1)).0) found version $VERSION"
fi
echo "install test: the installed tree works from $prefix"
