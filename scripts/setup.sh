#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev librtmidi-dev libjack-jackd2-dev
  qt6-base-dev fonts-dejavu-core
  # the fuzz targets of tests/fuzz: clang with its fuzzer and sanitizer runtimes
  clang libclang-rt-dev
  # the Windows programs: mingw-w64 (its -posix compilers), GoogleTest's
  # sources to cross-build, and Wine to run them
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 googletest wine wine64 fonts-wine
  # the Windows window's test: a display of its own, and its screenshot
  xvfb xauth imagemagick
  # the virtual machine with a real ALSA sequencer of tests/vm
  qemu-system-x86 linux-image-amd64 busybox-static alsa-utils cpio kmod xz-utils
  # and its browser tests: Chromium finds the machine's sound cards through udev
  udev
  # the Debian package: cpack's DEB generator runs file and dpkg-shlibdeps;
  # tests/packages installs it into a fresh Debian root made by debootstrap
  file dpkg-dev debootstrap
  # the page: Emscripten and its wasm optimizer; Chromium and its headless
  # shell for the page's tests. Emscripten runs on the machine's node (20
  # here): apt keeps an installed newer node, which satisfies its dependency.
  emscripten binaryen chromium chromium-headless-shell
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
