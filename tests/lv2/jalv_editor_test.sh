#!/usr/bin/env bash
# The LV2 editor in a real LV2 UI host: jalv.gtk3 on the current X display, with JACK's dummy
# driver as its audio system. Checks that the editor opens and draws, and that a click on lane 1's
# mute button reaches the plug-in and comes back to the host as the parameter's new value.
# Usage: jalv_editor_test.sh <bundle-dir> <plugin-uri> <screenshot.png>
set -euo pipefail
bundle="$1"; uri="$2"; shot="$3"
mkdir -p "$(dirname "$shot")"
[ -n "${DISPLAY:-}" ] || { echo "needs an X display (run under xvfb-run, as scripts/test.sh does)"; exit 1; }
work=$(mktemp -d)
server="vortane-test-$$"
jack_pid=""; jalv_pid=""
cleanup() {
  [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null || true
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work" JACK_DEFAULT_SERVER="$server" LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"
jackd -n "$server" -d dummy -r 48000 -p 512 >"$work/jack.log" 2>&1 &
jack_pid=$!
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done

# -d: jalv prints every message between plug-in and UI; line-buffered so the log is current.
stdbuf -oL jalv.gtk3 -d "$uri" >"$work/jalv.log" 2>&1 &
jalv_pid=$!

# jalv's window (named after the plug-in): a menu bar above the editor at its default 1000 x 750.
editor=""
for _ in $(seq 100); do
  editor=$(xdotool search --onlyvisible --name '^VORTANE$' 2>/dev/null | head -1 || true)
  [ -n "$editor" ] && break
  sleep 0.2
done
if [ -z "$editor" ]; then echo "no editor window"; cat "$work/jalv.log" | head -40; exit 1; fi
sleep 2 # first paint
eval "$(xdotool getwindowgeometry --shell "$editor")"
echo "editor window $editor at $X,$Y size ${WIDTH}x${HEIGHT}"
[ "$WIDTH" -eq 1000 ] && [ "$HEIGHT" -gt 750 ] || { echo "unexpected window size"; exit 1; }
editor_top=$((Y + HEIGHT - 750))
import -window root "$shot"

grep -q 'patch:property <'"$uri"':LANE_1_MUTE>' "$work/jalv.log" || { echo "host never learned lane 1 mute"; exit 1; }
before=$(grep -c 'LANE_1_MUTE>' "$work/jalv.log")
# Lane 1's "M" button, in the editor's own coordinates at its default size.
xdotool mousemove $((X + 623)) $((editor_top + 166)) click 1
for _ in $(seq 50); do
  after=$(grep -c 'LANE_1_MUTE>' "$work/jalv.log")
  [ "$after" -gt "$before" ] && break
  sleep 0.1
done
value=$(grep -A1 'LANE_1_MUTE>' "$work/jalv.log" | tail -1)
echo "after the click the plug-in reports: $value"
# A switch is an atom:Bool to the host: lane 1 muted is false.
case "$value" in
  *'patch:value false'*) echo "OK: the click muted lane 1 and the host learned it" ;;
  *) echo "the click did not reach the host"; tail -20 "$work/jalv.log"; exit 1 ;;
esac
