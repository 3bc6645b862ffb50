#!/usr/bin/env bash
# Builds both products as VST3 and LV2 with the manual inside each bundle, and installs them for the
# user who runs it: the plug-ins into ~/.vst3 and ~/.lv2, the manual into ~/.vst3/VORTANE Manual, the
# factory presets into the preset folder the plug-in reads; then renders a test signal through the
# installed effect. Missing Debian packages are installed first (through sudo when not run as root:
# scripts/install-deps.sh). Everything it installs is listed in a manifest, which
# scripts/uninstall.sh reads to remove exactly that.
# Usage: build.sh [--install-only]
#   --install-only: install what the last build left in build/, without configuring or building
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
build_step=yes
case "${1:-}" in
  --install-only) build_step=no ;;
  "") ;;
  *) echo "usage: $0 [--install-only]" >&2; exit 2 ;;
esac

"$root/scripts/install-deps.sh"
if [ "$build_step" = yes ]; then
  "$root/scripts/configure.sh" "$build"
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_BASEDIR="$root"
  cmake --build "$build" -j"$(nproc)" --target VORTANE_VST3 VORTANE_MultiOut_VST3 vortane_bundle_manuals vortane_render \
    VORTANE_LV2 VORTANE_MultiOut_LV2 vortane_factory_presets vortane_preset_installer
fi

# The manifest lists each installed folder ("d <path>") and file ("f <path>"). Folders are listed only
# when this install (or an earlier one) created them, so uninstall.sh never removes a folder that was
# there before, such as ~/.vst3 holding other plug-ins.
manifest="${XDG_DATA_HOME:-$HOME/.local/share}/Brackenfold/VORTANE/installed-files"
record="$(mktemp)"
installing=no

# The manifest: this install's entries, then those of earlier installs that are still there (folders
# an earlier install created, files it left), each once, and last the manifest itself. Written also
# when the install stops half way, so that what it did put there can be removed.
write_manifest() {
  if [ -f "$manifest" ]; then
    local line path
    while IFS= read -r line; do
      path="${line:2}"
      if { [ "${line:0:2}" = "d " ] && [ -d "$path" ]; } || { [ "${line:0:2}" = "f " ] && [ -f "$path" ]; }; then
        printf '%s\n' "$line" >>"$record"
      fi
    done <"$manifest"
  fi
  self="f $manifest" awk '$0 != ENVIRON["self"] && !seen[$0]++ { print } END { print ENVIRON["self"] }' "$record" >"$manifest.new"
  mv "$manifest.new" "$manifest"
}
finish() {
  local status=$?
  if [ "$installing" = yes ]; then
    write_manifest || status=1
  fi
  rm -f "$record"
  exit "$status"
}
trap finish EXIT

# mkdir -p that lists the folders it creates.
make_folder() {
  local folder="$1" missing=()
  while [ ! -d "$folder" ]; do
    missing=("$folder" "${missing[@]}")
    folder="$(dirname "$folder")"
  done
  for folder in "${missing[@]}"; do
    mkdir "$folder"
    printf 'd %s\n' "$folder" >>"$record"
  done
}

# Replaces <folder>/<name> (the source's own name unless given) with a copy of the source folder and
# lists what it copied.
install_copy() {
  local source="$1" target="$2/${3:-$(basename "$1")}"
  make_folder "$2"
  rm -rf "$target"
  cp -r "$source" "$target"
  find "$target" \( -type d -printf 'd %p\n' \) -o -printf 'f %p\n' >>"$record"
}

installing=yes
make_folder "$(dirname "$manifest")"
for bundle in "$build/VORTANE_artefacts/Release/VST3/VORTANE.vst3" \
              "$build/VORTANE_MultiOut_artefacts/Release/VST3/VORTANE Instrument - MultiOut.vst3"; do
  install_copy "$bundle" "$HOME/.vst3"
done
# The manual beside the plug-ins too (each bundle carries its own copy in Contents/Resources/Manual).
install_copy "$build/manual" "$HOME/.vst3" "VORTANE Manual"
echo "Manual: $HOME/.vst3/VORTANE Manual/index.html"
echo "Installed into $HOME/.vst3:"; ls "$HOME/.vst3"

# The LV2 bundles of both products, beside the VST3 modules.
for bundle in "$build/VORTANE_artefacts/Release/LV2/VORTANE.lv2" \
              "$build/VORTANE_MultiOut_artefacts/Release/LV2/VORTANE Instrument - MultiOut.lv2"; do
  install_copy "$bundle" "$HOME/.lv2"
done
echo "Installed into $HOME/.lv2:"; ls "$HOME/.lv2"

"$build/tools/vortane_preset_installer" "$build/factory-presets" --record "$record"

write_manifest
installing=no
echo "Installed files are listed in $manifest; ./scripts/uninstall.sh removes them."

"$build/tools/vortane_render" "$HOME/.vst3/VORTANE.vst3" "$build/render.wav"
