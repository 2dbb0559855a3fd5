# Sourced by the test scripts. `stage NAME COMMAND...` runs one stage of a
# test run with errexit and prints its wall time when it ends, passed or
# failed, so a log shows where the time goes.
stage() {
  local name=$1 start=$SECONDS status=0
  shift
  set +e
  ( set -e; "$@" )
  status=$?
  set -e
  echo "== stage $name: $(( SECONDS - start )) s$([ "$status" -eq 0 ] || echo ", failed with status $status")"
  return "$status"
}

# `lanes FIRST SECOND` runs two functions side by side and waits for both.
# The second's output goes to a file, shown whole when both have ended, so
# that the log reads stage by stage. Fails when either failed.
lanes() {
  local log status=0
  log=$(mktemp)
  ( set -e; "$2" ) >"$log" 2>&1 &
  local second=$!
  set +e
  ( set -e; "$1" )
  status=$?
  wait "$second"
  local second_status=$?
  set -e
  [ "$status" -ne 0 ] || status=$second_status
  cat "$log"
  rm -f "$log"
  return "$status"
}
