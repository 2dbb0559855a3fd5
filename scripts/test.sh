#!/usr/bin/env bash
# Builds the project and runs the whole test suite: the normal build and its
# Debian package, the address/undefined-behaviour and thread sanitizer builds,
# the fuzz targets, the Windows build under Wine, the page's build as wasm
# under node and in Chromium, and the tests that need a real kernel sequencer
# in a virtual machine. Each stage ends with a line of its wall time
# ("== stage NAME: N s"); the run fails when any stage fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir"
}

# The Debian package of the normal build, installed into a fresh Debian 12.
package() {
  bash scripts/package-deb.sh build
  bash tests/packages/deb_install_test.sh build/packages/zvk-updater_*.deb
}

# The Windows programs and their tests under Wine.
windows() {
  source scripts/wine-env.sh
  local status=0
  ctest --test-dir build-windows --output-on-failure -j2 || status=$?
  wineserver -k
  return $status
}

# The Windows and web builds and the tests of real kernels, Wine and the
# browser, which wait on real time: they have the processors first.
machines() {
  stage windows-build bash scripts/build-windows.sh
  # The ALSA tests of the normal build in a virtual machine with a real
  # kernel sequencer, VirMIDI cards and a USB MIDI interface; the Windows
  # programs there under Wine.
  stage alsa-vm bash tests/vm/run_alsa_tests.sh build build-windows
  stage windows windows
  stage web-build bash scripts/build-web.sh
  # The web page in headless Chromium inside such a machine, over Web MIDI.
  stage browser-vm bash tests/vm/run_browser_tests.sh build build-web
  # The page's unit and scenario tests as wasm under node, and the page in
  # headless Chromium on this machine.
  stage web ctest --test-dir build-web --output-on-failure -j2
  stage package package
}

# The sanitizer builds with the tests of this machine, and the fuzz targets:
# their compiling yields the processors to the other lane (nice).
sanitizers() {
  stage asan-build nice -n 10 bash -c "$(declare -f build); build build-asan -DZVK_SANITIZE=address"
  stage asan ctest --test-dir build-asan --output-on-failure -j4
  # The fuzz targets, built with clang, a short while each.
  stage fuzz nice -n 10 bash scripts/fuzz.sh 40
  stage tsan-build nice -n 10 bash -c "$(declare -f build); build build-tsan -DZVK_SANITIZE=thread"
  stage tsan ctest --test-dir build-tsan --output-on-failure -j4
}

stage setup bash scripts/setup.sh
# The programs, the benchmarks and the test machine's tests, without
# sanitizers (the tests of this machine run in the sanitizer builds), with
# line tables rather than full debug information, which took a third of the
# build.
stage normal build build -DZVK_HOST_TESTS=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
# Two lanes on the two processors; the run waits for both and fails when
# either did.
lanes machines sanitizers
