#!/usr/bin/env bash
# Builds the project and runs the whole test suite: the normal build and its
# Debian package, the address/undefined-behaviour and thread sanitizer builds,
# the Windows build under Wine, the page's build as wasm under node, and the
# fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j2
}

run_build build
# The Debian package of the normal build, installed into a fresh Debian 12.
bash scripts/package-deb.sh build
bash tests/packages/deb_install_test.sh build/packages/zvk-updater_*.deb
run_build build-asan -DZVK_SANITIZE=address
run_build build-tsan -DZVK_SANITIZE=thread
# The Windows programs and their tests, cross-built and run under Wine.
bash scripts/build-windows.sh
(
  source scripts/wine-env.sh
  status=0
  ctest --test-dir build-windows --output-on-failure -j2 || status=$?
  wineserver -k
  exit $status
)
# The page's build: the unit and scenario tests as wasm, run under node.
bash scripts/build-web.sh
ctest --test-dir build-web --output-on-failure -j2
# The fuzz targets, built with clang, a short while each.
bash scripts/fuzz.sh 40
