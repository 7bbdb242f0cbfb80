#!/usr/bin/env bash
# Starts the instrument, then starts it again for the same user while the first one runs:
# the second process must hand its command line over and end at once (status 0) without
# running any start-up step, the first must hear it, run on and shut down cleanly; a start
# by another user (another home folder) meanwhile is a first instance of its own.
#
#     second_instance.sh <quelbrane-demo executable>
set -euo pipefail
exe=$1

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# One user: the single-instance lock lives in the home folder.
export HOME="$work/home"
mkdir -p "$HOME"

QUELBRANE_STEP_LOG="$work/first.log" "$exe" >"$work/first.txt" 2>&1 &
pid=$!
# Its own start-up's last step, not a window of that title: other tests on the same display
# show windows of the same name, and a second start before the first holds its lock would
# be the first itself.
shown=
for _ in $(seq 1 300); do
  if grep -qx "startMessage" "$work/first.log" 2>/dev/null; then
    shown=1
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] || { echo "the first instance did not finish its start-up"; cat "$work/first.txt"; exit 1; }

second=0
timeout 60 env QUELBRANE_STEP_LOG="$work/second.log" "$exe" "$work/some.qbxl" >"$work/second.txt" 2>&1 || second=$?
if [ "$second" -ne 0 ]; then
  echo "the second instance ended with status $second:"; cat "$work/second.txt"
  # A second start runs whole only when the first one no longer holds the lock.
  kill -0 "$pid" 2>/dev/null && echo "the first instance still runs" || echo "the first instance had ended:"
  cat "$work/first.txt"
  find "$HOME" -path "*Crashes*" -type f -exec sh -c 'echo "crash report $1:"; cat "$1"' _ {} \;
  exit 1
fi
if [ -s "$work/second.log" ]; then
  echo "the second instance ran start-up steps:"; cat "$work/second.log"; exit 1
fi
kill -0 "$pid" 2>/dev/null || { echo "the first instance did not run on"; exit 1; }
heard=
for _ in $(seq 1 100); do
  grep -qx "anotherInstanceStarted" "$work/first.log" && { heard=1; break; }
  sleep 0.1
done
[ -n "$heard" ] || { echo "the first instance never heard the second start"; exit 1; }

# Another user's start is a first instance of its own.
other=0
HOME="$work/other" QUELBRANE_STEP_LOG="$work/other.log" "$exe" >"$work/other.txt" 2>&1 &
otherPid=$!
for _ in $(seq 1 300); do
  grep -qx "startMessage" "$work/other.log" 2>/dev/null && break
  kill -0 "$otherPid" 2>/dev/null || break
  sleep 0.1
done
kill -TERM "$otherPid" 2>/dev/null || true
wait "$otherPid" || other=$?
[ "$other" -eq 0 ] || { echo "another user's start ended with status $other"; exit 1; }
grep -qx "startMessage" "$work/other.log" || { echo "another user's start did not start"; cat "$work/other.txt"; exit 1; }

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { echo "the first instance ended with status $status"; cat "$work/first.txt"; exit 1; }
grep -qx "tracker" "$work/first.log" || { echo "the first instance did not finish its shutdown"; exit 1; }
echo "the second instance handed over and ended; the first ran on and shut down cleanly"
