#!/usr/bin/env bash
# Runs the ALSA-labelled tests of a build inside one throw-away virtual machine
# with a real kernel sequencer: Midi Through, three VirMIDI cards and a USB MIDI
# interface (a gadget looped back through dummy_hcd, seen through the kernel's
# USB MIDI class driver). Build on the host first; only the tests run inside.
# With a Windows build beside it, its programs run there too, under Wine.
#
# Usage: tests/vm/run_alsa_tests.sh [BUILD_DIR [WINDOWS_BUILD_DIR]]
#        (default: build, and build-windows when it holds zvk-update.exe)
# Exit status: ctest's, or 125 when the machine itself failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
[ -f "$build/CTestTestfile.cmake" ] || { echo "run_alsa_tests: no build in $build" >&2; exit 2; }
windows=${2:-build-windows}

if [ -f "$windows/bin/zvk-update.exe" ]; then
  export ZVK_WINDOWS_BIN
  ZVK_WINDOWS_BIN=$(realpath "$windows/bin")
  # The prefix is made on the host; the machine writes only to its own
  # overlay of it, and no wineserver of the host may use it meanwhile.
  source "$here/../../scripts/wine-env.sh"
  wineserver -k || true
  # Without this the guest kernel kills the first Wine process.
  export ALSA_VM_APPEND="clearcpuid=smap ${ALSA_VM_APPEND:-}"
fi

# Loaded besides the USB modules of usb_midi_vm.sh. One port per VirMIDI card,
# so that each card is one pair of ports for the updater's search.
export ALSA_VM_MODULES="snd-seq-dummy;snd-virmidi enable=1,1,1 midi_devs=1,1,1"
# The gadget's own card (its device side, whose sequencer port no user has)
# is numbered after the interface's, so that the interface is listed first.
export USB_MIDI_VM_FMIDI="index=7"
# ctest writes its records into the build.
export ALSA_VM_RW="$build"
export ALSA_VM_TIMEOUT="${ALSA_VM_TIMEOUT:-900}"

start=$(date +%s)
set +e
"$here/usb_midi_vm.sh" ctest --test-dir "$build" -L alsa --output-on-failure
status=$?
set -e
echo "run_alsa_tests: the machine ran $(( $(date +%s) - start )) s, status $status"
exit "$status"
