#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 root, as a user would
# with `apt install ./zvk-updater_*.deb`, and checks that what it declares is
# enough: without the recommended packages both programs find every library
# they link, and zvk-update, started from /usr/bin, completes a demo update.
#
#   tests/packages/deb_install_test.sh build/packages/zvk-updater_1.3.0_amd64.deb
#
# Needs root for debootstrap and chroot (it asks sudo otherwise). The minimal
# base root is bootstrapped once and kept as a tarball, with the packages apt
# downloaded, under ${XDG_CACHE_HOME:-$HOME/.cache}/zvk-debroot; each run
# unpacks a fresh copy of it, so each run starts clean.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
deb=$(realpath "$1")
cache=${XDG_CACHE_HOME:-$HOME/.cache}/zvk-debroot
mkdir -p "$cache/archives"
if [ "$(id -u)" -ne 0 ]; then
  exec sudo env XDG_CACHE_HOME="$(dirname "$cache")" bash "$0" "$deb"
fi

# The root lives in memory: unmounting it throws the whole copy away at once.
root=$(mktemp -d)
cleanup() {
  umount --recursive "$root" 2>/dev/null || true
  rmdir "$root"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
mount -t tmpfs -o size=2G,mode=755 zvk-debroot "$root"

base=$cache/bookworm-minbase.tar.gz
if [ -f "$base" ]; then
  tar -C "$root" -xzf "$base"
else
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
  chroot "$root" apt-get clean
  tar -C "$root" -czf "$base.part" . && mv "$base.part" "$base"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
# The downloaded packages are kept across runs, so only the first one
# downloads them (and those the mirror no longer has are dropped).
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
# The root is thrown away: dpkg need not sync each file it writes.
if ! log=$( { in_root apt-get update -o Acquire::Languages=none &&
              in_root apt-get install -y --no-install-recommends -o Dpkg::Use-Pty=0 \
                -o Dpkg::Options::=--force-unsafe-io "/tmp/$(basename "$deb")" &&
              in_root apt-get autoclean; } 2>&1 ); then
  echo "$log" >&2
  echo "FAIL: apt-get cannot install $(basename "$deb")" >&2
  exit 1
fi

for file in usr/share/applications/zvk-updater.desktop \
            usr/share/icons/hicolor/{48x48,128x128,256x256}/apps/zvk-updater.png; do
  if [ ! -f "$root/$file" ]; then
    echo "FAIL: the package did not install /$file" >&2
    exit 1
  fi
done
for program in zvk-updater zvk-update; do
  if [ ! -x "$root/usr/bin/$program" ] || in_root ldd "/usr/bin/$program" | grep 'not found'; then
    echo "FAIL: /usr/bin/$program is missing or lacks the libraries above" >&2
    exit 1
  fi
done

status=0
output=$(in_root zvk-update --demo --latency 0 --byte-rate 50000000 --write-time 0 2>&1) || status=$?
if [ $status -ne 0 ] || ! grep -qx 'Completed\.' <<<"$output"; then
  echo "$output" >&2
  echo "FAIL: zvk-update --demo ended with status $status, expected \"Completed.\" and 0" >&2
  exit 1
fi
echo "PASS: $(basename "$deb") installs into a fresh Debian 12 and its demo update completes"
