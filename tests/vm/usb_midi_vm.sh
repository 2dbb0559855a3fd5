#!/bin/bash
# usb_midi_vm.sh -- run one command inside the throw-away VM of
# alsa_vm.sh (same directory) with an emulated USB MIDI device plugged
# in. The device side is the kernel's USB gadget MIDI function (f_midi,
# configured through configfs) on dummy_hcd's loopback UDC; the host side
# is the ordinary USB MIDI class driver (snd-usb-audio) + snd-seq-midi, so
# the host card, raw MIDI device and sequencer port are the real thing.
#
# Usage:  usb_midi_vm.sh COMMAND [ARGS...]
#   Same contract as alsa_vm.sh (output, exit status, 125 = VM or
#   device setup failed). Before COMMAND runs, the device is enumerated and
#   these are exported:
#     ZVK_GADGET_RAWMIDI  device-side raw MIDI node, e.g. /dev/snd/midiC0D0:
#                         the emulated module reads what the host sends here
#                         and writes its replies here
#     ZVK_GADGET_CARD     its ALSA card number (sequencer client "f_midi")
#     ZVK_USB_CARD        host-side card number (snd-usb-audio), e.g. 1
#     ZVK_USB_RAWMIDI     host-side raw MIDI node, e.g. /dev/snd/midiC1D0
#     ZVK_USB_SEQ_PORT    host-side sequencer port, e.g. 20:0 (client named
#                         after the product string, port "<product> MIDI 1")
#     ZVK_USB_PORT_DISABLE  sysfs file of the hub port: echo 1 = unplug the
#                         cable (host side vanishes, device side stays),
#                         echo 0 = plug in again (back after ~0.7-1.1 s)
#     ZVK_VM_CTL          this script: "$ZVK_VM_CTL --unplug" / "--replug"
#                         (replug waits until the host-side device is back)
#
# Environment knobs (plus all ALSA_VM_* knobs of alsa_vm.sh):
#   USB_MIDI_VM_PRODUCT       USB product string, default ZVK700 (becomes the
#                             host card name and sequencer client name)
#   USB_MIDI_VM_MANUFACTURER  default "ZVK Test"
#   USB_MIDI_VM_VIDPID        default 1d6b:0104
#   USB_MIDI_VM_SPEED         full (default, 64-byte bulk packets) | high
#   USB_MIDI_VM_GADGET_ID     ALSA card id of the device side, default
#                             ZVKgadget (if it equals the product string the
#                             host card id becomes e.g. ZVK700_1)
#   USB_MIDI_VM_FMIDI         extra f_midi attributes, e.g. "buflen=256 qlen=8"
#                             (kernel defaults: buflen=512 qlen=32; qlen=1 is
#                             refused; qlen does not slow the transfer down)
#   ALSA_VM_MODULES           if set: extra modules loaded as well (e.g.
#                             "snd-virmidi"; card numbers then shift)
#   USB_MIDI_VM_ACPI_FORCE    1 (default): boot with acpi=force, so the guest
#                             clock is the TSC. Without it the TSC calibration
#                             sometimes fails under TCG (3 of 12 boots) and the
#                             guest falls back to a 4 ms jiffies clock; USB
#                             transfers then ran ~5x slower.
set -euo pipefail
SELF=$(realpath "$0")

wait_usb() {   # wait up to $1 s for the host-side card of port 1-1; sets UCARD
  local i c
  for ((i = 0; i < $1 * 20; i++)); do
    for c in /sys/bus/usb/devices/1-1:1.*/sound/card*; do
      UCARD=${c##*card}
      [ -e "/dev/snd/midiC${UCARD}D0" ] && return 0
    done
    sleep 0.05
  done
  return 1
}

case ${1:-} in
--unplug)  # hub port off: host side disconnects; returns once it is gone
  echo 1 >"$ZVK_USB_PORT_DISABLE"
  for ((i = 0; i < 400; i++)); do [ -e /sys/bus/usb/devices/1-1 ] || exit 0; sleep 0.05; done
  exit 1 ;;
--replug)  # hub port on: returns once the host-side raw MIDI node is back
  echo 0 >"$ZVK_USB_PORT_DISABLE"; wait_usb 20; exit ;;
--in-vm)  # ---- inside the guest: create the gadget, bind it, wait, run ----
  shift
  fail() { echo "usb-midi-vm: $*" >&2; dmesg | tail -n 20 >&2; exit 125; }
  # (bash builtins where possible: every exec costs ~0.1 s under TCG + 9p)
  [ -d /sys/kernel/config/usb_gadget ] || mount -t configfs none /sys/kernel/config
  G=/sys/kernel/config/usb_gadget/zvk F=functions/midi.usb0
  mkdir "$G" && cd "$G" || fail "no configfs usb_gadget (libcomposite loaded?)"
  mkdir strings/0x409 "$F" configs/c.1
  echo "0x${USB_MIDI_VM_VIDPID%%:*}" >idVendor
  echo "0x${USB_MIDI_VM_VIDPID##*:}" >idProduct
  echo "$USB_MIDI_VM_MANUFACTURER" >strings/0x409/manufacturer
  echo "$USB_MIDI_VM_PRODUCT" >strings/0x409/product
  echo 0001 >strings/0x409/serialnumber
  echo "$USB_MIDI_VM_GADGET_ID" >"$F/id"   # ALSA card id of the device side
  echo 1 >"$F/in_ports"
  echo 1 >"$F/out_ports"
  for kv in $USB_MIDI_VM_FMIDI; do
    echo "${kv#*=}" >"$F/${kv%%=*}" || fail "f_midi attribute $kv"
  done
  ln -s "$G/$F" configs/c.1/ || fail "f_midi refused its settings: $USB_MIDI_VM_FMIDI"
  UDC=; for u in /sys/class/udc/*; do UDC=${u##*/}; break; done
  [ -e "/sys/class/udc/$UDC" ] || fail "no UDC (dummy_hcd loaded?)"
  echo "$UDC" >UDC || fail "cannot bind gadget to $UDC"   # = plug in
  wait_usb 20 || fail "USB MIDI device did not enumerate within 20 s"
  GCARD=
  for c in /sys/class/sound/card*; do
    [ "$(<"$c/id")" = "$USB_MIDI_VM_GADGET_ID" ] && GCARD=${c##*card}
  done
  [ -n "$GCARD" ] || fail "no card with id $USB_MIDI_VM_GADGET_ID"
  CLIENT=
  while read -r w1 w2 rest; do   # client 20: 'ZVK700' [type=kernel,card=1]
    [ "$w1" = client ] && [[ $rest == *"card=$UCARD]"* ]] && CLIENT=${w2%:}
  done < <(aconnect -l)
  [ -n "$CLIENT" ] || fail "no sequencer client for card $UCARD"
  export ZVK_GADGET_CARD=$GCARD ZVK_GADGET_RAWMIDI=/dev/snd/midiC${GCARD}D0
  export ZVK_USB_CARD=$UCARD ZVK_USB_RAWMIDI=/dev/snd/midiC${UCARD}D0
  export ZVK_USB_SEQ_PORT=$CLIENT:0 ZVK_VM_CTL=$SELF
  ZVK_USB_PORT_DISABLE=$(cd -P /sys/bus/usb/devices/1-1/port && pwd)/disable
  export ZVK_USB_PORT_DISABLE
  cd "$OLDPWD"
  exec "$@" ;;
esac

# ---- on the host: pick the modules, boot the VM, run ourselves inside ------
[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 125; }
case ${USB_MIDI_VM_SPEED:-full} in
  full) HS=0 ;; high) HS=1 ;; *) echo "USB_MIDI_VM_SPEED: full or high" >&2; exit 125 ;;
esac
export ALSA_VM_MODULES="snd-seq;snd-seq-midi;dummy_hcd is_high_speed=$HS;libcomposite;usb_f_midi;snd-usb-audio${ALSA_VM_MODULES:+;$ALSA_VM_MODULES}"
[ "${USB_MIDI_VM_ACPI_FORCE:-1}" = 1 ] && export ALSA_VM_APPEND="acpi=force ${ALSA_VM_APPEND:-}"
exec "$(dirname "$SELF")/alsa_vm.sh" env \
  USB_MIDI_VM_PRODUCT="${USB_MIDI_VM_PRODUCT:-ZVK700}" \
  USB_MIDI_VM_MANUFACTURER="${USB_MIDI_VM_MANUFACTURER:-ZVK Test}" \
  USB_MIDI_VM_VIDPID="${USB_MIDI_VM_VIDPID:-1d6b:0104}" \
  USB_MIDI_VM_GADGET_ID="${USB_MIDI_VM_GADGET_ID:-ZVKgadget}" \
  USB_MIDI_VM_FMIDI="${USB_MIDI_VM_FMIDI:-}" \
  "$SELF" --in-vm "$@"
