#!/usr/bin/env bash
# DSP units know nothing of the processor, value trees or components: their sources may include only
# the standard library (and the compiler's x86 intrinsics), juce_core / juce_audio_basics / juce_dsp, the parameter table and other DSP
# files. Dependencies point one way: processor DSP -> effects -> shared DSP helpers. The effects and
# the FX engine never include anything of the processor's, and the shared helpers include neither.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dsp_dirs=("$root/source/processor/dsp" "$root/source/fx" "$root/source/dsp_common")
bad=$(grep -rn '#include' "${dsp_dirs[@]}" \
  | grep -v -E '#include +<(juce_core|juce_audio_basics|juce_dsp)/' \
  | grep -v -E '#include +<[a-z_]+>' \
  | grep -v -E '#include +<immintrin\.h>' \
  | grep -v -E '#include +[<"](parameters/|processor/dsp/|fx/|dsp_common/)' \
  | grep -v -E '#include +"[A-Za-z]+\.h"' \
  | grep -v -E '#include +"effects/[A-Za-z]+\.h"' || true)
if [ -n "$bad" ]; then
  echo "DSP sources include layers above them:"; echo "$bad"; exit 1
fi
bad=$(grep -rn -E '#include +[<"](processor|\.\.)/' "$root/source/fx" || true)
if [ -n "$bad" ]; then
  echo "Effect sources include the processor's files:"; echo "$bad"; exit 1
fi
bad=$(grep -rn -E '#include +[<"](processor|fx|\.\.)/|#include +"[A-Za-z/]*(Unit|Engine|Slot)[A-Za-z]*\.h"' \
  "$root/source/dsp_common" || true)
if [ -n "$bad" ]; then
  echo "Shared DSP helpers include the processor's or the effects' files:"; echo "$bad"; exit 1
fi
bad=$(grep -rln -E 'juce_audio_processors|juce_gui_|juce_data_structures|ValueTree|StateManager|PluginProcessor' \
  "${dsp_dirs[@]}" || true)
if [ -n "$bad" ]; then
  echo "DSP sources refer to the processor, value trees or components:"; echo "$bad"; exit 1
fi
echo "DSP layering: 1 passed, 0 failed"
