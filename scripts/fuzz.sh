#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/, or the directory
# given second) and runs each for the given number of seconds (default 40)
# on a scratch copy of its seed corpus, so the committed corpus stays as it
# is. A crash, hang or sanitizer report stops the script with the input saved
# in the build directory; add it to tests/fuzz/corpus/<target>/ once fixed
# (tests/fuzz/regressions/<target>/ when it takes seconds to run).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-40}
dir=${2:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVK_FUZZ=ON >/dev/null
cmake --build "$dir"
# Every input of the corpus once.
ctest --test-dir "$dir" --output-on-failure

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in fuzz_request_reader fuzz_input_port fuzz_install_script; do
  mkdir "$scratch/$target"
  echo "== $target for ${seconds} s"
  status=0
  # Inputs that run long (a fill moves a whole 128 KiB sector, a script may
  # read all of the module's memory) are mutated less often than quick ones.
  "$dir/tests/fuzz/$target" "$scratch/$target" "tests/fuzz/corpus/$target" \
    -max_total_time="$seconds" -max_len=4096 -timeout=30 -print_final_stats=1 -entropic_scale_per_exec_time=1 \
    -dict="tests/fuzz/$target.dict" -artifact_prefix="$PWD/$dir/" >"$scratch/$target.log" 2>&1 || status=$?
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$scratch/$target.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$scratch/$target.log"
    echo "$target found a problem; the input is in $dir/"
    exit 1
  fi
done
