#!/usr/bin/env bash
# zvk-update.exe typed at a terminal window. Started on a pseudo-terminal (as
# a terminal multiplexer starts programs; script(1) here), a program under
# Wine gets a console, as in a Command Prompt: there it draws the bar, asks
# on Ctrl+C and would ask before writing; with standard input a pipe or a
# file it asks nothing and writes only with --yes.
# Usage: console_test.sh ZVK_UPDATE_EXE
set -euo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

# Runs the command on a pseudo-terminal; what the terminal showed is left in
# $work/screen, the command's status is returned.
on_terminal() {
  local status=0
  script -qec "$1" "$work/screen" </dev/null >/dev/null || status=$?
  return $status
}

# Slow enough for the bar to be drawn a few times.
status=0
on_terminal "wine '$exe' --demo --latency 0 --byte-rate 200000 --write-time 0" || status=$?
[ "$status" = 0 ] || fail "the demo on a console ended with $status: $(cat "$work/screen")"
grep -q $'\r\[#* *\] [0-9.]* / [0-9.]* KiB *[0-9]* % ' "$work/screen" || fail "no bar on the console: $(cat -A "$work/screen")"
grep -q 'Progress: ' "$work/screen" && fail "lines of progress instead of the bar on the console"
grep -q 'Completed\.' "$work/screen" || fail "not completed: $(cat "$work/screen")"

# Ctrl+C typed at the console during an update asks; "n" lets the update go
# on to the end, "y" stops it. The console's keys go in through a pipe of
# the terminal's own.
question='Stop the update? The ZVK700 stays in update mode and can be updated again. [y/N]'
shown() { sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' "$work/screen" | tr '\r' '\n'; }
for answer in n y; do
  rm -f "$work/keys" "$work/screen"
  mkfifo "$work/keys"
  script -qefc "wine '$exe' --demo --latency 0 --byte-rate 200000 --write-time 0; echo status=\$?" \
    "$work/screen" <"$work/keys" >/dev/null &
  exec 3>"$work/keys"
  for _ in $(seq 600); do shown 2>/dev/null | grep -q ' KiB ' && break; sleep 0.1; done
  printf '\003' >&3
  for _ in $(seq 100); do shown | grep -qF "$question" && break; sleep 0.1; done
  shown | grep -qF "$question" || fail "Ctrl+C asked nothing: $(shown)"
  # Nothing is drawn over the question while it waits.
  sleep 1
  [ "$(shown | grep -v '^$' | tail -1)" = "$question" ] || fail "drawn over the question: $(shown | tail -3)"
  printf '%s\r' "$answer" >&3
  exec 3>&-
  wait
  if [ $answer = n ]; then
    shown | grep -q '^status=0$' || fail "answered n: $(shown | tail -5)"
    shown | grep -q '^Completed\.' || fail "answered n, not completed: $(shown | tail -5)"
  else
    shown | grep -q '^status=1$' || fail "answered y: $(shown | tail -5)"
    shown | grep -q '^Update stopped\.' || fail "answered y, not stopped: $(shown | tail -5)"
  fi
done

# Standard input a console: the program would ask once the module is found,
# so it looks for one (here there is none) instead of refusing.
status=0
on_terminal "wine '$exe' --wait 1" || status=$?
[ "$status" = 3 ] || fail "on a console without a module: status $status, $(cat "$work/screen")"
grep -q 'ZVK700 not found\.' "$work/screen" || fail "on a console without a module: $(cat "$work/screen")"

# Standard input a pipe, and a file: refused without --yes.
for input in pipe file; do
  status=0
  if [ $input = pipe ]; then
    echo y | wine "$exe" --wait 1 >"$work/out" 2>&1 || status=$?
  else
    echo y >"$work/answer"
    wine "$exe" --wait 1 <"$work/answer" >"$work/out" 2>&1 || status=$?
  fi
  [ "$status" = 2 ] || fail "standard input a $input: status $status, $(cat "$work/out")"
  grep -q 'standard input is not a terminal' "$work/out" || fail "standard input a $input: $(cat "$work/out")"
done
echo "console, pipe and file told apart"
