#!/usr/bin/env bash
# The page's figures: its transfer size and its demo in headless Chromium
# against the floor of the same link model.
#   bench/web_page/page_demo.sh [WEB_BUILD] [NATIVE_BUILD] [ROUNDS]
# WEB_BUILD holds the page (site/), NATIVE_BUILD the floor (zvk_demo_floor).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(realpath "${1:-build-web}")
native=$(realpath "${2:-build}")
rounds=${3:-3}

# What a browser downloads, compressed as a static host serves it.
for file in zvk-updater.wasm zvk-updater.js; do
  printf '%-18s %8d bytes, %8d gzip -9\n' "$file" "$(stat -c %s "$web/site/$file")" \
    "$(gzip -9c "$web/site/$file" | wc -c)"
done

floor_ms=$("$native/bench/whole_run/zvk_demo_floor")
figures=$(node "$here/page_demo.mjs" "$web/site" "$rounds" | tee /dev/stderr | tail -1)
node -e '
  const f = JSON.parse(process.argv[1]), floor = Number(process.argv[2]);
  console.log(`version line after opening ${(f.toVersionLine / 1000).toFixed(2)} s`);
  console.log(`floor (virtual time)        ${(floor / 1000).toFixed(2)} s`);
  console.log(`whole update, median        ${(f.wholeUpdate / 1000).toFixed(2)} s  ${(f.wholeUpdate / floor).toFixed(3)} of the floor`);
' "$figures" "$floor_ms"
