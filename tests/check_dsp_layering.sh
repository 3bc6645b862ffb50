#!/usr/bin/env bash
# DSP units know nothing of the processor, value trees or components: their sources may include only
# the standard library, juce_core / juce_audio_basics / juce_dsp, the parameter table and other DSP files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bad=$(grep -rn '#include' "$root/source/processor/dsp" "$root/source/fx" \
  | grep -v -E '#include +<(juce_core|juce_audio_basics|juce_dsp)/' \
  | grep -v -E '#include +<[a-z_]+>' \
  | grep -v -E '#include +[<"](parameters/|processor/dsp/|fx/)' \
  | grep -v -E '#include +"[A-Za-z]+\.h"' \
  | grep -v -E '#include +"effects/[A-Za-z]+\.h"' || true)
if [ -n "$bad" ]; then
  echo "DSP sources include layers above them:"; echo "$bad"; exit 1
fi
bad=$(grep -rln -E 'juce_audio_processors|juce_gui_|juce_data_structures|ValueTree|StateManager|PluginProcessor' \
  "$root/source/processor/dsp" "$root/source/fx" || true)
if [ -n "$bad" ]; then
  echo "DSP sources refer to the processor, value trees or components:"; echo "$bad"; exit 1
fi
echo "DSP layering: 1 passed, 0 failed"
