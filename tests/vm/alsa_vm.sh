#!/bin/bash
# alsa_vm.sh -- run one command inside a throw-away QEMU VM that boots
# Debian's own kernel (linux-image-amd64) with a REAL ALSA sequencer
# (snd-seq + snd-seq-dummy + snd-virmidi loaded), on the host's own root
# filesystem: shared read-only over virtio-9p, with a tmpfs overlay on top so
# the guest can write anywhere (those writes are thrown away at power-off).
#
# Usage:  alsa_vm.sh COMMAND [ARGS...]
#   COMMAND runs as root in the guest, in the caller's current directory, with
#   the caller's exported environment and stdin = /dev/null. Its stdout and
#   stderr (merged) appear on this script's stdout, streamed as it runs.
#   Exit status = the command's, or 125 if the VM itself failed (boot problem,
#   timeout); then qemu's stderr and the guest console are printed on stderr.
#
# Host packages (Debian 12): qemu-system-x86 linux-image-amd64 busybox-static
#   cpio kmod xz-utils (+ alsa-utils / libasound2 for whatever runs inside).
#
# Environment knobs:
#   ALSA_VM_ACCEL    auto (default: kvm if /dev/kvm is usable AND the CPU
#                    flags show vmx/svm, else tcg) | tcg | kvm. kvm did NOT
#                    work where this was written: /dev/kvm there is kvm_pvm
#                    (no vmx flag); the stock kernel crawls, then QEMU stops
#                    with "KVM internal error. Suberror: 1 / emulation failure".
#   ALSA_VM_MEM      guest RAM, default 1024M
#   ALSA_VM_SMP      guest vCPUs, default 1
#   ALSA_VM_TIMEOUT  seconds before the VM is killed, default 900
#   ALSA_VM_KVER     guest kernel version (default: newest /boot/vmlinuz-* that
#                    has /lib/modules/<ver>/kernel/sound/core/seq/snd-seq.ko*)
#   ALSA_VM_MODULES  semicolon-separated "module [param=value ...]" entries loaded
#                    (with their dependencies) before the command, default
#                    "snd-seq;snd-seq-dummy;snd-virmidi". Example (commas
#                    stay free for array parameters):
#                    "snd-seq-dummy ports=2 duplex=1;snd-virmidi enable=1,1"
#                    The guest also has the host's modprobe + module tree.
#   ALSA_VM_RW       colon-separated host directories shared READ-WRITE at the
#                    same path (e.g. a results dir). Default: none, so the VM
#                    cannot modify the host.
#   ALSA_VM_PASS_ENV 1 (default): pass the caller's exported environment
#   ALSA_VM_VERBOSE  1: copy the guest console (kernel log) to stderr too
#   ALSA_VM_APPEND   extra guest kernel command line (e.g. loglevel=7)
#   ALSA_VM_CACHE    cache dir for the initramfs and the extracted kernel,
#                    default ${XDG_CACHE_HOME:-$HOME/.cache}/alsa-vm
set -euo pipefail

die() { echo "alsa-vm: $*" >&2; exit 125; }
[ $# -ge 1 ] || die "usage: $0 COMMAND [ARGS...]"

ACCEL=${ALSA_VM_ACCEL:-auto}
MEM=${ALSA_VM_MEM:-1024M}
SMP=${ALSA_VM_SMP:-1}
TIMEOUT=${ALSA_VM_TIMEOUT:-900}
MODULES=${ALSA_VM_MODULES:-snd-seq;snd-seq-dummy;snd-virmidi}
CACHE=${ALSA_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/alsa-vm}
MSIZE=262144

for t in qemu-system-x86_64 cpio modprobe timeout; do
  command -v "$t" >/dev/null || die "missing $t (apt-get install qemu-system-x86 cpio kmod)"
done
BUSYBOX=/bin/busybox
[ -x "$BUSYBOX" ] && ! ldd "$BUSYBOX" >/dev/null 2>&1 \
  || die "need a static $BUSYBOX (apt-get install busybox-static)"

# ---- guest kernel -----------------------------------------------------------
if [ -z "${ALSA_VM_KVER:-}" ]; then
  for k in $(ls -1 /boot/vmlinuz-* 2>/dev/null | sed 's|^/boot/vmlinuz-||' | sort -rV); do
    if ls /lib/modules/"$k"/kernel/sound/core/seq/snd-seq.ko* >/dev/null 2>&1; then
      ALSA_VM_KVER=$k; break
    fi
  done
fi
KVER=${ALSA_VM_KVER:-}
[ -n "$KVER" ] && [ -r "/boot/vmlinuz-$KVER" ] \
  || die "no usable kernel in /boot (apt-get install linux-image-amd64)"
mkdir -p "$CACHE"

# Extract the ELF vmlinux from the bzImage once, so QEMU boots it through the
# PVH entry point: skips the in-guest decompressor (about 3 s under TCG).
# Falls back to the bzImage if that does not work out.
KERNEL=/boot/vmlinuz-$KVER
VMLINUX=$CACHE/vmlinux-$KVER
if [ ! -s "$VMLINUX" ] || [ "$VMLINUX" -ot "$KERNEL" ]; then
  tmpk=$(mktemp "$CACHE/.vmlinux.XXXXXX")
  for fmt in 'xz:\xfd7zXZ\x00' 'zstd:\x28\xb5\x2f\xfd' 'gzip:\x1f\x8b\x08'; do
    prog=${fmt%%:*}; magic=${fmt#*:}
    command -v "$prog" >/dev/null || continue
    for off in $(LC_ALL=C grep -aboP "$magic" "$KERNEL" 2>/dev/null | cut -d: -f1 | head -5); do
      case $prog in
        xz)   tail -c +$((off+1)) "$KERNEL" | xz -dc --single-stream >"$tmpk" 2>/dev/null || true ;;
        zstd) tail -c +$((off+1)) "$KERNEL" | zstd -dcq >"$tmpk" 2>/dev/null || true ;;
        gzip) tail -c +$((off+1)) "$KERNEL" | gzip -dcq >"$tmpk" 2>/dev/null || true ;;
      esac
      if [ "$(head -c 4 "$tmpk" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
        chmod 644 "$tmpk"; mv "$tmpk" "$VMLINUX"; break 2
      fi
    done
  done
  rm -f "$tmpk"
fi
if [ -s "$VMLINUX" ] && grep -q '^CONFIG_PVH=y' "/boot/config-$KVER" 2>/dev/null; then
  KERNEL=$VMLINUX
fi

# ---- initramfs: static busybox + modules (9p/overlay + the sound modules) ----
# Its /init mounts the host root (9p, ro) + tmpfs overlay, loads the sound
# modules, then switch_root's into the host root and runs stage2 with /bin/sh.
GUEST_INIT=$(cat <<'INIT_EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
fail() { echo "alsa-vm-init: FAILED: $*"; sync; reboot -f; sleep 5; }
mark() { read -r up _ </proc/uptime; echo "alsa-vm-init: $* at uptime $up"; }
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
hostname alsa-vm
ifconfig lo 127.0.0.1 up
mark start
while read -r m args; do
  # shellcheck disable=SC2086
  insmod "/mods/$m" $args || fail "insmod $m $args"
done </mods/order
mark modules inserted
[ -e /dev/snd/seq ] || echo "alsa-vm-init: WARNING: no /dev/snd/seq"
MSIZE=$(sed -n 's/.*alsavm.msize=\([0-9]*\).*/\1/p' /proc/cmdline)
O9="trans=virtio,version=9p2000.L,msize=${MSIZE:-262144}"
mkdir -p /lower /upper /newroot
mount -t 9p -o "$O9,ro,cache=loose" hostroot /lower || fail "mount host root over 9p"
mount -t tmpfs -o mode=755 tmpfs /upper
mkdir -p /upper/u /upper/w
mount -t overlay -o lowerdir=/lower,upperdir=/upper/u,workdir=/upper/w overlay /newroot \
  || fail "overlay mount"
mount -t tmpfs -o mode=755 tmpfs /newroot/run
mkdir -p /newroot/run/alsa-vm
mount -t 9p -o "$O9,cache=none" scratch /newroot/run/alsa-vm || fail "mount scratch share"
while read -r tag path; do
  [ -n "$tag" ] || continue
  mkdir -p "/newroot$path"
  mount -t 9p -o "$O9,cache=mmap" "$tag" "/newroot$path" || fail "mount $tag on $path"
done </newroot/run/alsa-vm/shares
# command output goes to the 2nd UART: raw, so no \n -> \r\n (termios persists)
stty -F /dev/ttyS1 raw -echo 2>/dev/null
mark mounts done, switch_root
mount -o move /dev /newroot/dev
mount -o move /proc /newroot/proc
mount -o move /sys /newroot/sys
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts -o newinstance,ptmxmode=666 devpts /newroot/dev/pts
mount -t tmpfs -o mode=1777 tmpfs /newroot/dev/shm
ln -sf /proc/self/fd /newroot/dev/fd
exec switch_root /newroot /bin/sh /run/alsa-vm/stage2.sh
INIT_EOF
)
KO_LIST=$(
  all="virtio_pci;9pnet_virtio;9p;overlay;$MODULES"
  IFS=\;
  for entry in $all; do
    IFS=' '
    # shellcheck disable=SC2086
    modprobe -S "$KVER" --show-depends $entry \
      || echo "ERROR cannot resolve module '$entry' for $KVER"
  done | awk '$1=="ERROR"{print; err=1; exit 1}
              $1=="insmod"{p=$2; $1=""; $2=""; sub(/^ +/,"");
                           if(!(p in seen)){seen[p]=1; order[n++]=p}
                           if($0!="") args[p]=$0}
              END{if(err) exit 1; for(i=0;i<n;i++) print order[i], args[order[i]]}'
) || die "$KO_LIST"
IHASH=$( { echo "$GUEST_INIT"; echo "$KO_LIST"; md5sum "$BUSYBOX"; } | md5sum | cut -c1-12)
INITRD=$CACHE/initramfs-$KVER-$IHASH.cpio
if [ ! -s "$INITRD" ]; then
  d=$(mktemp -d)
  mkdir -p "$d"/{bin,mods,proc,sys,dev}
  cp "$BUSYBOX" "$d/bin/busybox"
  printf '%s\n' "$GUEST_INIT" >"$d/init"; chmod 755 "$d/init"
  : >"$d/mods/order"
  while read -r ko args; do
    b=$(basename "$ko"); b=${b%.xz}; b=${b%.zst}; b=${b%.gz}
    case $ko in
      *.xz) xz -dc "$ko" >"$d/mods/$b" ;; *.zst) zstd -dcq "$ko" >"$d/mods/$b" ;;
      *.gz) gzip -dc "$ko" >"$d/mods/$b" ;; *) cp "$ko" "$d/mods/$b" ;;
    esac
    echo "$b $args" >>"$d/mods/order"
  done <<<"$KO_LIST"
  (cd "$d" && find . | cpio -o -H newc --quiet) >"$INITRD.tmp"
  rm -f "$CACHE/initramfs-$KVER-"*.cpio
  mv "$INITRD.tmp" "$INITRD"
  rm -rf "$d"
fi

# ---- per-run scratch dir, shared read-write as 9p tag 'scratch' -------------
SCR=$(mktemp -d "${TMPDIR:-/tmp}/alsa-vm-run.XXXXXX")
TAILPID= QPID=
cleanup() {
  [ -n "$QPID" ] && kill "$QPID" 2>/dev/null && wait "$QPID" 2>/dev/null
  [ -n "$TAILPID" ] && kill "$TAILPID" 2>/dev/null
  rm -rf "$SCR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

sq() { local s=${1//\'/\'\\\'\'}; printf "'%s'" "$s"; }   # POSIX sh quoting
: >"$SCR/env.sh"
if [ "${ALSA_VM_PASS_ENV:-1}" = 1 ]; then
  while read -r name; do
    case $name in PWD|OLDPWD|SHLVL|_|TERM|HOME) continue ;; esac
    [[ $name =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || continue
    printf 'export %s=%s\n' "$name" "$(sq "${!name}")" >>"$SCR/env.sh"
  done < <(compgen -e)
fi
{ printf 'cd %s 2>/dev/null || cd /\nexec' "$(sq "$PWD")"
  for a in "$@"; do printf ' %s' "$(sq "$a")"; done; echo; } >"$SCR/cmd.sh"

cat >"$SCR/stage2.sh" <<'STAGE2_EOF'
# PID 1 in the guest after switch_root, run by the host's /bin/sh
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb
read -r up _ </proc/uptime; echo "alsa-vm: command starts at uptime $up" >/dev/console
(
  . /run/alsa-vm/env.sh
  . /run/alsa-vm/cmd.sh
) </dev/null >/dev/ttyS1 2>&1
rc=$?
echo "$rc" >/run/alsa-vm/rc
read -r up _ </proc/uptime; echo "alsa-vm: command exited $rc at uptime $up" >/dev/console
sync
echo b >/proc/sysrq-trigger   # reboot = qemu exits (-no-reboot); else PID 1 exit -> panic
sleep 10
STAGE2_EOF

# extra read-write shares
: >"$SCR/shares"
RW_ARGS=()
i=0
IFS=: read -r -a rwdirs <<<"${ALSA_VM_RW:-}"
for dir in "${rwdirs[@]}"; do
  [ -n "$dir" ] || continue
  dir=$(realpath "$dir") && [ -d "$dir" ] || die "ALSA_VM_RW: not a directory: $dir"
  RW_ARGS+=(-fsdev "local,id=rw$i,path=$dir,security_model=none"
            -device "virtio-9p-pci,fsdev=rw$i,mount_tag=rw$i")
  echo "rw$i $dir" >>"$SCR/shares"
  i=$((i+1))
done

if [ "$ACCEL" = auto ]; then
  # KVM only with real hardware virtualisation: a /dev/kvm without vmx/svm in
  # the CPU flags (e.g. kvm_pvm) cannot run a stock kernel
  if [ -r /dev/kvm ] && [ -w /dev/kvm ] && grep -qwE 'vmx|svm' /proc/cpuinfo; then
    ACCEL=kvm
  else
    ACCEL=tcg
  fi
fi
case $ACCEL in
  kvm) ACCEL_ARGS=(-accel kvm -cpu host) ;;
  tcg) ACCEL_ARGS=(-accel tcg -cpu max) ;;
  *) die "ALSA_VM_ACCEL must be auto, tcg or kvm" ;;
esac

# acpi=off boots ~0.3 s faster under TCG, but then the guest sees only 1 CPU
ACPI_ARG=; [ "$SMP" = 1 ] && ACPI_ARG=acpi=off

CONSOLE=$SCR/console.log
: >"$CONSOLE"
if [ "${ALSA_VM_VERBOSE:-0}" = 1 ]; then
  tail -n +1 -f "$CONSOLE" >&2 & TAILPID=$!
fi

set +e
timeout -k 5 "$TIMEOUT" qemu-system-x86_64 \
  "${ACCEL_ARGS[@]}" -m "$MEM" -smp "$SMP" \
  -machine pc -nodefaults -no-user-config -display none -monitor none -no-reboot \
  -kernel "$KERNEL" -initrd "$INITRD" \
  -append "console=ttyS0 loglevel=4 panic=-1 $ACPI_ARG tsc=reliable no_timer_check mitigations=off alsavm.msize=$MSIZE ${ALSA_VM_APPEND:-}" \
  -chardev "file,id=con,path=$CONSOLE,append=on" -serial chardev:con \
  -chardev stdio,id=out,signal=off -serial chardev:out \
  -fsdev "local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap" \
  -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
  -fsdev "local,id=scratch,path=$SCR,security_model=none" \
  -device virtio-9p-pci,fsdev=scratch,mount_tag=scratch \
  "${RW_ARGS[@]}" </dev/null 2>"$SCR/qemu.err" &
QPID=$!          # in the background so that Ctrl-C / TERM reach our traps
wait "$QPID"
qrc=$?
QPID=
set -e
if [ -n "$TAILPID" ]; then
  sleep 0.3; kill "$TAILPID" 2>/dev/null; TAILPID=
  cat "$SCR/qemu.err" >&2
fi

if [ -s "$SCR/rc" ]; then
  exit "$(cat "$SCR/rc")"
fi
{
  echo "alsa-vm: VM ended without a result (qemu/timeout status $qrc)."
  [ "$qrc" = 124 ] && echo "alsa-vm: killed after ${TIMEOUT}s (ALSA_VM_TIMEOUT)"
  echo "---- qemu stderr ----"; cat "$SCR/qemu.err"
  echo "---- guest console (last 60 lines) ----"; tail -n 60 "$CONSOLE"
} >&2
exit 125
