#!/usr/bin/env bash
# Makes the Debian package from the normal build: brings build/ (or the build
# directory given) up to date and runs cpack in it. The package lands alone in
# BUILD/packages/, e.g. build/packages/zvk-updater_1.3.0_amd64.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
[ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir"
rm -rf "$dir/packages"
cpack --config "$dir/CPackConfig.cmake" -B "$dir/packages"
