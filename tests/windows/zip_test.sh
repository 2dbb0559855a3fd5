#!/usr/bin/env bash
# The Windows zip as a user gets it: unpacked into an empty folder it holds the
# two programs and the text, each program imports only DLLs that every Windows
# has, and zvk-update.exe runs a whole demo update from there.
# Usage: zip_test.sh ZIP OBJDUMP CMAKE
set -euo pipefail
zip=$1
objdump=$2
cmake=$3
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
"$cmake" -E tar xf "$zip"

[ "$(ls | tr '\n' ' ')" = "README.txt zvk-update.exe zvk-updater.exe " ] || { ls; exit 1; }
if grep -qv $'\r$' README.txt; then
  echo "README.txt has lines without CRLF" >&2
  exit 1
fi
for exe in *.exe; do
  for dll in $("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p'); do
    case ${dll^^} in
      KERNEL32.DLL | USER32.DLL | GDI32.DLL | ADVAPI32.DLL | COMCTL32.DLL | OLE32.DLL | WINMM.DLL | MSVCRT.DLL) ;;
      *) echo "$exe needs $dll, which is not part of Windows" >&2; exit 1 ;;
    esac
  done
done

wine ./zvk-update.exe --demo --latency 0 --byte-rate 50000000 --write-time 0 | tee output.txt
grep -q 'Completed\.' output.txt
