#!/usr/bin/env bash
# Builds both VST3 modules with the manual inside each bundle, installs them and the manual into
# ~/.vst3, installs both LV2 bundles into ~/.lv2, installs the factory presets and renders a test
# signal through the effect.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
"$root/scripts/install-deps.sh"
"$root/scripts/configure.sh" "$build"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_BASEDIR="$root"
cmake --build "$build" -j"$(nproc)" --target VORTANE_VST3 VORTANE_MultiOut_VST3 vortane_bundle_manuals vortane_render \
  VORTANE_LV2 VORTANE_MultiOut_LV2 vortane_factory_presets vortane_preset_installer
mkdir -p "$HOME/.vst3"
for bundle in "$build/VORTANE_artefacts/Release/VST3/VORTANE.vst3" \
              "$build/VORTANE_MultiOut_artefacts/Release/VST3/VORTANE Instrument - MultiOut.vst3"; do
  rm -rf "$HOME/.vst3/$(basename "$bundle")"
  cp -r "$bundle" "$HOME/.vst3/"
done
# The manual beside the plug-ins too (each bundle carries its own copy in Contents/Resources/Manual).
rm -rf "$HOME/.vst3/VORTANE Manual"
cp -r "$build/manual" "$HOME/.vst3/VORTANE Manual"
echo "Manual: $HOME/.vst3/VORTANE Manual/index.html"
echo "Installed into $HOME/.vst3:"; ls "$HOME/.vst3"

# The LV2 bundles of both products, beside the VST3 modules.
mkdir -p "$HOME/.lv2"
for bundle in "$build/VORTANE_artefacts/Release/LV2/VORTANE.lv2" \
              "$build/VORTANE_MultiOut_artefacts/Release/LV2/VORTANE Instrument - MultiOut.lv2"; do
  rm -rf "$HOME/.lv2/$(basename "$bundle")"
  cp -r "$bundle" "$HOME/.lv2/"
done
echo "Installed into $HOME/.lv2:"; ls "$HOME/.lv2"

"$build/tools/vortane_preset_installer" "$build/factory-presets"
"$build/tools/vortane_render" "$HOME/.vst3/VORTANE.vst3" "$build/render.wav"
