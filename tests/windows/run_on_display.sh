#!/usr/bin/env bash
# Runs a Windows test program under Wine on a display of its own: Xvfb, with
# Wine's own desktop, which draws the windows' captions as Windows does. The
# program asks for screenshots by writing NAME.request (the window's place:
# x y width height) into SCREENSHOT_DIR, having removed any older NAME.png;
# this script takes NAME.png from the screen with ImageMagick's import. The
# folder is shared by the tests that run here, so it keeps their pictures. Wine's desktop does not pass the exit
# status on, so the verdict is the program's GoogleTest report.
# Usage: run_on_display.sh SCREENSHOT_DIR PROGRAM [ARG]...
set -euo pipefail

if [ -z "${ZVK_ON_DISPLAY:-}" ]; then
  ZVK_ON_DISPLAY=1 exec xvfb-run -a -s "-screen 0 640x360x24" bash "$0" "$@"
fi

shots=$1
program=$2
shift 2
mkdir -p "$shots"
rm -f "$shots"/*.request
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ZVK_SCREENSHOT_DIR=$(winepath -w "$shots" 2>/dev/null) \
  wine explorer /desktop=zvk-test,640x360 "$program" "$@" \
  --gtest_output="xml:$(winepath -w "$work/report.xml" 2>/dev/null)" &
test=$!
while kill -0 "$test" 2>/dev/null; do
  for request in "$shots"/*.request; do
    [ -e "$request" ] || continue
    # A request is whole once renamed into place; one that cannot be read
    # or grabbed leaves no picture, which its test reports. Ending here
    # would end the display under every window of the test.
    read -r x y width height <"$request" || { rm -f "$request"; continue; }
    name=${request%.request}
    if /usr/bin/import -window root -crop "${width}x${height}+${x}+${y}" +repage "$work/shot.png"; then
      mv "$work/shot.png" "$name.png"
    fi
    rm -f "$request"
  done
  sleep 0.1
done
wait "$test" || true

# The report's first element counts the tests and their failures.
[ -f "$work/report.xml" ] || { echo "no test report: the program did not finish" >&2; exit 1; }
grep -q '<testsuites tests="[1-9][0-9]*" failures="0" disabled="[0-9]*" errors="0"' "$work/report.xml"
