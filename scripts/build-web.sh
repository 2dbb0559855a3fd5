#!/usr/bin/env bash
# Builds the page and the tests as wasm with Debian's Emscripten into
# build-web/: GoogleTest from the sources Debian ships, the libraries, the
# unit and scenario tests (run under node by ctest) and the page's site.
# Run scripts/setup.sh once before.
set -euo pipefail
cd "$(dirname "$0")/.."
# Emscripten's own JavaScript tools find their modules (acorn) there under
# the machine's node, which is not Debian's.
export NODE_PATH=/usr/share/nodejs

# Under this node the built programs run with --no-experimental-fetch, and
# emcmake would give node a wasm threads flag it refuses: name the emulator here.
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CROSSCOMPILING_EMULATOR="node;--no-experimental-fetch" >/dev/null
cmake --build build-web
