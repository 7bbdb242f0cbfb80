#!/usr/bin/env bash
# Starts the instrument on the test display several times and asks it to end (SIGTERM)
# at a different moment of each run: as soon as its code runs, a little later in the
# start-up, once its window shows, and after it has played for a while. Every run must
# end with exit status 0, its settings written, the same shutdown steps in the same
# order, and no thread of its own left once the shutdown hook is over.
#
#     termination_moments.sh <quelbrane-demo executable>
set -euo pipefail
exe=$1

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
command -v xwininfo >/dev/null || { echo "missing xwininfo (scripts/setup installs it)"; exit 1; }

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

shutdown_steps="shutdownProgram settingsListener recording deleteEditor controllerFactory audioIO recorder \
engineSingletons lookAndFeel cachedMemoryPool engineRegistries machineId backEndAndFileWatcher analytics tracker"
title="Quelbrane 2.0.3"

# The program holds SIGTERM (signal 15, bit 14 of the masks) from its first static
# initialiser on, and catches it from its start-up on: either says its code runs.
wait_for_start() {
  for _ in $(seq 1 2000); do
    masks=$(awk '/^Sig(Blk|Cgt):/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    for mask in $masks; do
      if (( (16#$mask >> 14) & 1 )); then
        return 0
      fi
    done
    sleep 0.005
  done
  echo "the program never started"; return 1
}

wait_for_window() {
  for _ in $(seq 1 300); do
    id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\":" | awk '{print $1; exit}' || true)
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable"; then
      return 0
    fi
    sleep 0.1
  done
  echo "no window named \"$title\" appeared"; return 1
}

failures=0
for moment in started started+0.1 started+0.4 window playing; do
  export HOME="$work/$moment/home"
  mkdir -p "$HOME"
  log="$work/$moment/steps.log"
  QUELBRANE_STEP_LOG="$log" "$exe" >"$work/$moment/out.txt" 2>&1 &
  pid=$!

  wait_for_start
  case $moment in
    started) ;;
    started+*) sleep "${moment#started+}" ;;
    window) wait_for_window ;;
    playing) wait_for_window; sleep 2 ;;
  esac
  kill -TERM "$pid"

  status=0
  # Bounded: a shutdown that hangs fails the run instead of the whole test.
  for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "$moment: the program did not end within 60 s"; kill -9 "$pid"; failures=$((failures + 1))
  fi
  wait "$pid" || status=$?
  pid=

  problems=()
  [ "$status" -eq 0 ] || problems+=("exit status $status")
  [ -f "$HOME/.config/Tarnweld/Quelbrane/Quelbrane.settings" ] || problems+=("no settings file")
  if [ -f "$log" ]; then
    steps=$(sed -n '/^shutdownProgram$/,/^tracker$/p' "$log" | tr '\n' ' ' | sed 's/ $//')
    [ "$steps" = "$shutdown_steps" ] || problems+=("shutdown steps: $steps")
    left=$(awk '/^threads / {sub(/^threads /, ""); print}' "$log")
    # JUCE's timer thread is JUCE's own: it goes at JUCE's shutdown, after the hook. V8's
    # platform workers serve every script engine of the process and stay until it ends
    # (V8 cannot be started again once shut down); their name is cut to 15 characters.
    others=$(tr ',' '\n' <<<"$left" | grep -v -x -e "JUCE Timer" -e "V8 DefaultWorke" -e "" || true)
    [ -z "$others" ] || problems+=("threads left after the shutdown hook: $left")
  else
    problems+=("no step log")
  fi

  if [ ${#problems[@]} -eq 0 ]; then
    echo "$moment: clean shutdown, settings kept"
  else
    echo "$moment: ${problems[*]}"
    cat "$work/$moment/out.txt"
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures run(s) failed"; exit 1; }
