#!/usr/bin/env bash
# Runs the browser tests (CTest label browser of the native build) inside one
# throw-away virtual machine with a real kernel sequencer, Midi Through and
# three VirMIDI cards: headless Chromium opens the web build's page, which
# finds zvk-emulator over Web MIDI and updates it. Build both on the host
# first; only the tests run inside. Screenshots go to WEB_BUILD_DIR/screenshots.
#
# Usage: tests/vm/run_browser_tests.sh [BUILD_DIR [WEB_BUILD_DIR]]
#        (default: build and build-web)
# Exit status: ctest's, or 125 when the machine itself failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --in-vm ]; then
  shift
  # Chromium learns of sound cards from udev: without the daemon it lists
  # only Midi Through, and would miss a card that comes back.
  /lib/systemd/systemd-udevd --daemon --resolve-names=never
  udevadm trigger --subsystem-match=sound --action=add
  udevadm trigger --subsystem-match=sound --action=change
  udevadm settle
  exec "$@"
fi

build=$(realpath "${1:-build}")
web=$(realpath "${2:-build-web}")
[ -f "$build/CTestTestfile.cmake" ] || { echo "run_browser_tests: no build in $build" >&2; exit 2; }
[ -f "$web/site/index.html" ] || { echo "run_browser_tests: no web page in $web/site" >&2; exit 2; }
mkdir -p "$web/screenshots"

# Chromium with its renderer needs more than the machine's default 1 GiB,
# and its processes (the browser with its MIDI thread, the page's renderer)
# run side by side on two processors: a whole update took 142 s there, about
# 250 s on one.
export ALSA_VM_MEM=2048M
export ALSA_VM_SMP=2
# One port per VirMIDI card, so that each card is one pair of ports for the
# page's search.
export ALSA_VM_MODULES="snd-seq;snd-seq-dummy;snd-virmidi enable=1,1,1 midi_devs=1,1,1"
# ctest writes its records into the build, the tests their screenshots into
# the web build.
export ALSA_VM_RW="$build:$web"
export ZVK_WEB_BUILD="$web"

start=$(date +%s)
set +e
"$here/alsa_vm.sh" "$here/run_browser_tests.sh" --in-vm \
  ctest --test-dir "$build" -L browser --output-on-failure --verbose
status=$?
set -e
echo "run_browser_tests: the machine ran $(( $(date +%s) - start )) s, status $status"
exit "$status"
