#!/usr/bin/env bash
# Installs the build and test dependencies that are missing (Debian 12).
# Idempotent: asks apt only for packages that are not installed. The MariaDB
# server and client are for the test that loads the MySQL SQL into a server
# of its own (a few seconds); it skips where they are absent. libmdb
# (mdbtools-dev, libmdb3) is what the later-layout reader reads with.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev sqlite3 libicu-dev libuchardet-dev pkg-config nlohmann-json3-dev groff-base
          clang-format universal-ctags mariadb-server mariadb-client
          mdbtools-dev libmdb3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get -q update
  apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
