#!/usr/bin/env bash
# What Ardour (Debian's ardour7) makes of the LV2 effect's parameters in its generic controls.
#
#   tools/lv2/ardour_generic_controls.sh [bundle-dir] [plugin-uri] [out-dir]
#
# Defaults: build/VORTANE_artefacts/Release/LV2/VORTANE.lv2, urn:brackenfold:vortane, build/artefacts.
#
# 1. ardour7-lua (no display): a session on Ardour's "None (Dummy)" audio backend with the plug-in on
#    an audio track; prints, for every parameter, how Ardour will show it (toggle, integer, menu or
#    slider) and checks it against the description: a parameter with rdfs:range atom:Bool must be a
#    toggle, every other one not. Written to <out-dir>/ardour-generic-controls.txt.
# 2. The real Ardour window under Xvfb with openbox: opens that session, the mixer, the plug-in's
#    context menu and "Edit with generic controls...", and saves the screen as
#    <out-dir>/ardour-generic-controls.png (and the plug-in's generic window alone as
#    ardour-generic-controls-window.png). Look at it: the "Switches" frame holds the toggles.
#
# Not in CI: Ardour's start takes tens of seconds and the clicks go by the window layout of
# Ardour 7.3 on a 1600x1000 screen. Everything runs under a throwaway HOME; the processes it starts
# are ended by their ids.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bundle="${1:-$root/build/VORTANE_artefacts/Release/LV2/VORTANE.lv2}"
uri="${2:-urn:brackenfold:vortane}"
out="${3:-$root/build/artefacts}"

for tool in ardour ardour7-lua Xvfb xvfb-run openbox xdotool xprop xwininfo import python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (packages ardour, xvfb, openbox, xdotool, x11-utils, imagemagick)"; exit 2; }
done
[ -f "$bundle/dsp.ttl" ] || { echo "no LV2 bundle at $bundle (build the VORTANE_LV2 target)"; exit 2; }
bundle="$(cd "$bundle" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# The window part needs its own screen of a known size.
if [ -z "${VORTANE_ARDOUR_ON_SCREEN:-}" ]; then
  export VORTANE_ARDOUR_ON_SCREEN=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$bundle" "$uri" "$out"
fi

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A throwaway HOME where Ardour has been before (the ".a7" marker skips the first-run wizard), the
# dummy backend is offered and is the last one used (so the engine starts without the setup dialog).
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" LV2_PATH="$(dirname "$bundle")"
mkdir -p "$HOME/.config/ardour7"
touch "$HOME/.config/ardour7/.a7"
cat >"$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

# 1. The session, and Ardour's reading of every parameter.
session_dir="$work/session"
cat >"$work/probe.lua" <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
local s = create_session ("$session_dir", "vortane", 48000)
assert (s, "no session")
local track = s:new_audio_track (2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local plugin = ARDOUR.LuaAPI.new_plugin (s, "$uri", ARDOUR.PluginType.LV2, "")
assert (not plugin:isnil (), "Ardour cannot load $uri")
assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "cannot insert the plug-in")
local a = plugin:to_automatable ()
for p in a:all_automatable_params ():iter () do
  -- Plug-in properties (lv2:Parameter, patch:writable), not the control ports (enabled, free
  -- wheeling, which Ardour handles itself). Lua knows no name for the properties' type.
  if p:type () ~= ARDOUR.AutomationType.PluginAutomation then
    local d = a:automation_control (p, false):desc ()
    local kind = "slider"
    if d.toggled then kind = "toggle" elseif d.enumeration then kind = "menu" elseif d.integer_step then kind = "integer" end
    print (string.format ("PROPERTY\t%s\t%s\t%g\t%g", d.label, kind, d.lower, d.upper))
  end
end
s:save_state ("", false, false, false, false, false)
quit ()
EOF
(cd "$work" && ardour7-lua "$work/probe.lua") >"$work/lua.log" 2>&1 || { cat "$work/lua.log"; exit 1; }
grep '^PROPERTY' "$work/lua.log" | cut -f2- | sort >"$work/ardour.tsv" || { echo "ardour7-lua listed no parameters:"; tail -30 "$work/lua.log"; exit 1; }

# The labels the description gives a Bool range, read from the bundle itself.
python3 - "$bundle/dsp.ttl" "$work/ardour.tsv" "$out/ardour-generic-controls.txt" <<'EOF'
import re, sys
ttl, seen, report = open(sys.argv[1]).read(), sys.argv[2], sys.argv[3]
bools = set()
for block in ttl.split("\n\n"):
    label = re.search(r'rdfs:label "([^"]*)"', block)
    if "a lv2:Parameter" in block and label and "rdfs:range atom:Bool" in block:
        bools.add(label.group(1))
rows = [line.rstrip("\n").split("\t") for line in open(seen) if line.strip()]
kinds = {}
for label, kind, low, high in rows:
    kinds.setdefault(kind, []).append(label)
wrong = [label for label, kind, _, _ in rows if (kind == "toggle") != (label in bools)]
with open(report, "w") as f:
    f.write(f"Ardour's generic controls for {len(rows)} plug-in parameters:\n")
    for kind in ("toggle", "menu", "integer", "slider"):
        names = kinds.get(kind, [])
        f.write(f"  {kind}: {len(names)}" + (f" ({', '.join(names)})" if kind != "slider" and names else "") + "\n")
    if wrong:
        f.write("  not shown as the description says (Bool range <-> toggle): " + ", ".join(wrong) + "\n")
print(open(report).read(), end="")
sys.exit(1 if wrong or not kinds.get("toggle") else 0)
EOF

# 2. The real window.
# openbox with the tests' configuration (focus on click, as on a desktop) and nothing of the system's.
mkdir -p "$work/openbox"
XDG_CONFIG_HOME="$work/openbox" XDG_CONFIG_DIRS="$work/openbox" \
  openbox --sm-disable --config-file "$root/tests/support/openbox-focus-on-click.xml" >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 150); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.2; done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start:"; cat "$work/openbox.log"; exit 1; }

ardour -n -a "$session_dir/vortane.ardour" >"$work/ardour.log" 2>&1 &
pids+=($!)
main=""
for _ in $(seq 240); do
  main=$(xdotool search --onlyvisible --name '^vortane - Ardour$' 2>/dev/null | head -1 || true)
  [ -n "$main" ] && break
  sleep 0.5
done
[ -n "$main" ] || { echo "Ardour's window did not appear"; tail -30 "$work/ardour.log"; import -window root "$out/ardour-generic-controls.png"; exit 1; }
sleep 3
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --window "$main" alt+m 2>/dev/null # the mixer
sleep 2
import -window root "$work/mixer.png"
# Where the window's inside is on the screen (inside openbox's frame).
X=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ { print $4 }')
Y=$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ { print $4 }')
echo "Ardour's window at $X,$Y"
# The plug-in's entry in the track's processor box: the first strip, first processor.
xdotool mousemove $((X + 325)) $((Y + 214)) click 3
sleep 1
import -window root "$work/menu.png"
# "Edit with generic controls..." is the menu's third item.
xdotool mousemove $((X + 424)) $((Y + 259)) click 1
generic=""
for _ in $(seq 40); do
  generic=$(xdotool search --onlyvisible --name 'VORTANE \(by Brackenfold\) \[LV2\]' 2>/dev/null | head -1 || true)
  [ -n "$generic" ] && break
  sleep 0.25
done
[ -n "$generic" ] || { echo "the generic controls did not open (the screen before and with the menu saved)"; cp "$work/mixer.png" "$out/ardour-generic-controls.png"; cp "$work/menu.png" "$out/ardour-generic-controls-menu.png"; exit 1; }
sleep 3
import -window root "$out/ardour-generic-controls.png"
import -window "$generic" "$out/ardour-generic-controls-window.png"
echo "saved $out/ardour-generic-controls.png"
echo "Ardour printed $(grep -c 'property change for property with no control' "$work/ardour.log" || true) times" \
     "'property change for property with no control' (values the plug-in reported, which its generic controls do not show)"

# 3. A toggle reaches the plug-in: "Lane 1 Mute", the first toggle of the "Switches" frame, clicked
#    on and off again sends true, then false (muted). Saved, the session's plug-in state must hold
#    the lane muted (a stored 0; a new instance stores 1, playing).
GX=$(xwininfo -id "$generic" | awk '/Absolute upper-left X/ { print $4 }')
GY=$(xwininfo -id "$generic" | awk '/Absolute upper-left Y/ { print $4 }')
for _ in 1 2; do
  xdotool mousemove $((GX + 137)) $((GY + 98)) click 1
  sleep 1
done
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key --window "$main" ctrl+s 2>/dev/null
stored=""
for _ in $(seq 20); do
  sleep 0.5
  stored=$(python3 "$root/tools/lv2/plugin_state_value.py" "$session_dir" LANE_1_MUTE 2>/dev/null || true)
  [ "$stored" = "0.0" ] && break
done
echo "Lane 1 Mute clicked on and off in the generic controls: the saved plug-in state holds ${stored:-nothing} (0: muted)"
[ "$stored" = "0.0" ] || { import -window root "$out/ardour-generic-controls-toggled.png"; exit 1; }
