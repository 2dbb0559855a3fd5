#!/usr/bin/env bash
# What a search for a module that is not there costs everyone else: the
# SysEx messages zvk-update sends a minute to one silent port, and the
# announcements a minute that another sequencer client (a DAW's port list, a
# patchbay) sees meanwhile. Runs zvk-update --check for MINUTES in the
# throw-away virtual machine of tests/vm, on a real kernel sequencer with
# Midi Through (which echoes) and one VirMIDI port (silent: a raw reader
# takes what arrives and answers nothing).
#
# Usage: bench/quiet_search/measure.sh [BUILD_DIR [MINUTES]]   (default: build 2)
# Prints one line per minute: messages to the silent port, clients or ports
# started or ended, connections made or undone.
set -euo pipefail

if [ "${1:-}" = --in-vm ]; then
  build=$2
  minutes=$3
  out=$(mktemp -d)
  export XDG_RUNTIME_DIR=$out XDG_STATE_HOME=$out/state
  card=$(sed -n 's/^ *\([0-9]*\) \[.*VirMIDI.*/\1/p' /proc/asound/cards | head -n 1)
  stamp() { while IFS= read -r line; do printf '%(%s)T %s\n' -1 "$line"; done; }
  # Raw MIDI drops what reaches it before its reader has read once: both
  # watchers start before the program.
  stdbuf -oL amidi -p "hw:$card,0" -d 2>/dev/null | stamp >"$out/sent" &
  stdbuf -oL aseqdump -p 0:1 2>/dev/null | stamp >"$out/announced" &
  sleep 2
  start=$(printf '%(%s)T' -1)
  "$build/bin/zvk-update" --check --wait $((minutes * 60)) >"$out/update" 2>&1 || true
  sleep 1
  pkill -x amidi || true
  pkill -x aseqdump || true
  wait || true
  echo "minute  messages to the silent port  clients or ports started or ended  connections made or undone"
  for ((m = 0; m < minutes; m++)); do
    from=$((start + m * 60)) to=$((start + (m + 1) * 60))
    in_minute() { awk -v from="$from" -v to="$to" '$1 >= from && $1 < to' "$1"; }
    messages=$(in_minute "$out/sent" | grep -o 'F0' | wc -l)
    clients=$(in_minute "$out/announced" | grep -cE 'Client start|Client exit|Port start|Port exit' || true)
    connections=$(in_minute "$out/announced" | grep -cE 'Port subscribed|Port unsubscribed' || true)
    printf '%6d  %27d  %33d  %26d\n' $((m + 1)) "$messages" "$clients" "$connections"
  done
  exit 0
fi

here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
minutes=${2:-2}
[ -x "$build/bin/zvk-update" ] || { echo "measure.sh: no zvk-update in $build/bin" >&2; exit 2; }
export ALSA_VM_MODULES="snd-seq-dummy;snd-virmidi midi_devs=1"
export ALSA_VM_TIMEOUT=$((minutes * 60 + 300))
exec "$here/../../tests/vm/alsa_vm.sh" "$here/measure.sh" --in-vm "$build" "$minutes"
