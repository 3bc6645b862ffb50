#!/usr/bin/env bash
# Draws the README's before-and-after pictures: for each factory folder, one preset rendered through
# the built effect module on that folder's reference material (docs/presets/<folder>.png).
# Run after a build: scripts/preset-pictures.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
tool="$build/tools/reference/vortane_preset_pictures"
bundle="$(find "$build" -type d -name 'VORTANE.vst3' -path '*VST3*' | head -n 1)"
library="$build/factory-presets"
[ -x "$tool" ] && [ -n "$bundle" ] && [ -d "$library/Factory" ] || { echo "build first: $build" >&2; exit 1; }
home="$(mktemp -d)"; trap 'rm -rf "$home"' EXIT # the plug-in creates its folders under HOME
mkdir -p docs/presets
while IFS='|' read -r file preset; do
  HOME="$home" "$tool" "$bundle" "$library" "$preset" "docs/presets/$file.png"
done <<'LIST'
drums|Drums/Sixteenth Stutter Hits
percussion|Percussion/Tribal Quarter Echoes
bass|Bass/Warm Tube Bass
vocals|Vocals/Syllable Stutter
guitar-and-keys|Guitar and Keys/Triplet Strum Stutter
synths-and-pads|Synths and Pads/Frozen Grain Pad
full-mix|Full Mix/Tight Mix Low End
sound-design|Sound Design/Fold Fuzz
transitions|Transitions/Impact Boom
LIST
