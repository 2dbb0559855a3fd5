#!/usr/bin/env bash
# The Windows demo under Wine against the Linux demo, interleaved, so that
# all of them see the same machine:
#   bench/whole_run/demo_compare.sh [LINUX_BUILD] [ROUNDS] [WINDOWS_BUILD...]
# Each round runs zvk-update --demo, then under Wine each build's
# zvk-update.exe --demo (default: build-windows), with the default link
# model. Prints each wall time (Wine's start included), the medians, each
# median against the floor of the link model (zvk_demo_floor, virtual time)
# and against the Linux median.
set -euo pipefail
linux=${1:-build}
rounds=${2:-3}
shift $(( $# < 2 ? $# : 2 ))
windows=("$@")
[ ${#windows[@]} -gt 0 ] || windows=(build-windows)
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/scripts/wine-env.sh"

floor_ms=$("$linux/bench/whole_run/zvk_demo_floor")
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", b - a }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A walls
for ((round = 1; round <= rounds; round++)); do
  l=$(wall "$linux/bin/zvk-update" --demo)
  walls[linux]+="$l "
  line="round $round: Linux $l s"
  for build in "${windows[@]}"; do
    w=$(wall wine "$build/bin/zvk-update.exe" --demo)
    walls[$build]+="$w "
    line+=", $build $w s"
  done
  echo "$line"
done
linux_median=$(median ${walls[linux]})
printf 'floor (virtual time)   %8.2f s\n' "$(awk -v f="$floor_ms" 'BEGIN { print f / 1000 }')"
awk -v m="$linux_median" -v f="$floor_ms" 'BEGIN { printf "Linux median           %8.2f s  %.3f of the floor\n", m, m / (f / 1000) }'
for build in "${windows[@]}"; do
  m=$(median ${walls[$build]})
  awk -v m="$m" -v l="$linux_median" -v f="$floor_ms" -v b="$build" 'BEGIN {
    printf "%s median, Wine  %8.2f s  %.3f of the floor, %.3f of Linux\n", b, m, m / (f / 1000), m / l }'
done
