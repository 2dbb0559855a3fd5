#!/usr/bin/env bash
# A whole demo update against the floor its own link model implies:
#   bench/whole_run/demo_run.sh [BUILD_DIR] [DEMO OPTIONS...]
# Runs `zvk-update --demo` (wall, CPU and peak memory from /usr/bin/time) and
# the same run in virtual time (zvk_demo_floor), and prints the ratio.
set -euo pipefail
build=${1:-build}
shift || true
update="$build/bin/zvk-update"
floor_program="$build/bench/whole_run/zvk_demo_floor"

floor_ms=$("$floor_program" "$@")
stats=$(mktemp)
trap 'rm -f "$stats"' EXIT
/usr/bin/time -f '%e %U %S %M' -o "$stats" "$update" --demo "$@" >/dev/null
read -r wall user sys peak_kib < "$stats"

awk -v wall="$wall" -v user="$user" -v sys="$sys" -v peak="$peak_kib" -v floor="$floor_ms" 'BEGIN {
  printf "floor (virtual time)   %8.2f s\n", floor / 1000
  printf "wall                   %8.2f s\n", wall
  printf "ratio wall / floor     %8.3f\n", wall / (floor / 1000)
  printf "CPU (user + sys)       %8.2f s  (%.2f %% of wall)\n", user + sys, 100 * (user + sys) / wall
  printf "peak memory (RSS)      %8.1f MiB\n", peak / 1024
}'
