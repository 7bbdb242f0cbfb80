#!/usr/bin/env bash
# Starts the instrument on the test display, waits for its window, takes a
# screenshot of the window's area and checks that it is not uniformly black,
# then asks the program to end (SIGTERM) and checks that it shut down cleanly:
# exit status 0 and its settings file written.
#
#     window_screenshot.sh <quelbrane-demo executable> <screenshot file>
set -euo pipefail
exe=$1
shot=$2

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi
for tool in xwininfo import identify; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)"; exit 1; }
done

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The program keeps its settings under the user's ~/.config: a private home here.
export HOME="$work/home"
mkdir -p "$HOME"

"$exe" >"$work/out.txt" 2>&1 &
pid=$!

title="Quelbrane 2.0.3"
geometry=
for _ in $(seq 1 300); do
  id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\":" | awk '{print $1; exit}' || true)
  if [ -n "$id" ] && info=$(xwininfo -id "$id" 2>/dev/null) && grep -q "IsViewable" <<<"$info"; then
    geometry=$info
    break
  fi
  kill -0 "$pid" 2>/dev/null || { echo "the program ended before showing its window"; cat "$work/out.txt"; exit 1; }
  sleep 0.1
done
[ -n "$geometry" ] || { echo "no window named \"$title\" appeared"; exit 1; }

x=$(awk -F: '/Absolute upper-left X/ {gsub(/ /, "", $2); print $2}' <<<"$geometry")
y=$(awk -F: '/Absolute upper-left Y/ {gsub(/ /, "", $2); print $2}' <<<"$geometry")
w=$(awk -F: '/Width/ {gsub(/ /, "", $2); print $2}' <<<"$geometry")
h=$(awk -F: '/Height/ {gsub(/ /, "", $2); print $2}' <<<"$geometry")
echo "window at ${x},${y} size ${w}x${h}"
[ "$w" -gt 0 ] && [ "$h" -gt 0 ] || { echo "the window has no area"; exit 1; }

# The first paint reaches the screen after the page has loaded (on a first start, after
# the default pack's import too): photograph the window's area until it shows something.
max=0
for _ in $(seq 1 100); do
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shot"
  max=$(identify -format "%[max]" "$shot")
  [ "${max%%.*}" -eq 0 ] || break
  kill -0 "$pid" 2>/dev/null || { echo "the program ended before painting its window"; cat "$work/out.txt"; exit 1; }
  sleep 0.2
done
centre=$(identify -format "%[pixel:p{$((w / 2)),$((h / 2))}]" "$shot")
echo "screenshot $shot: brightest value $max, centre $centre"
if [ "${max%%.*}" -eq 0 ]; then
  echo "the window's area stayed uniformly black"
  exit 1
fi

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
cat "$work/out.txt"
[ "$status" -eq 0 ] || { echo "the program ended with status $status"; exit 1; }
settings="$HOME/.config/Tarnweld/Quelbrane/Quelbrane.settings"
[ -f "$settings" ] || { echo "no settings file at $settings after shutdown"; exit 1; }
echo "clean shutdown, settings kept"
