#!/usr/bin/env bash
# Removes what scripts/build.sh installed for the user who runs it, exactly as its manifest lists it:
# the plug-ins in ~/.vst3 and ~/.lv2, the manual, the factory presets, and the folders the install
# created once they are empty. Your own presets (User and every other folder, anything you put into
# Factory), your settings and everything else stay.
# Usage: uninstall.sh
set -euo pipefail
[ $# -eq 0 ] || { echo "usage: $0" >&2; exit 2; }
manifest="${XDG_DATA_HOME:-$HOME/.local/share}/Brackenfold/VORTANE/installed-files"
if [ ! -f "$manifest" ]; then
  echo "Nothing to remove: no VORTANE install is listed in $manifest."
  exit 0
fi

# A line names one absolute path without "." or ".." segments; anything else is left alone, so that a
# damaged manifest never reaches outside what the install put there. Only files are removed, and a
# folder only when it is empty: never a tree.
files=() folders=() skipped=0
while IFS= read -r line; do
  kind="${line:0:2}" path="${line:2}"
  case "$path/" in
    *"/./"* | *"/../"* | *"//"*) skipped=$((skipped + 1)); continue ;;
  esac
  if [ "${path:0:1}" != / ]; then
    skipped=$((skipped + 1))
  elif [ "$kind" = "f " ]; then
    files+=("$path")
  elif [ "$kind" = "d " ]; then
    folders+=("$path")
  else
    skipped=$((skipped + 1))
  fi
done <"$manifest"

present=()
for path in "${files[@]}"; do
  if [ -f "$path" ] || [ -L "$path" ]; then
    present+=("$path")
  fi
done
[ ${#present[@]} -eq 0 ] || printf '%s\0' "${present[@]}" | xargs -0 rm -f --

# The deepest folders first, so that a folder emptied by removing its sub-folders goes too.
kept=()
while IFS= read -r folder; do
  [ -d "$folder" ] || continue
  rmdir -- "$folder" 2>/dev/null && continue
  # Named once, at the deepest level: its parents are kept because of it.
  for inner in "${kept[@]}"; do
    [ "${inner#"$folder"/}" = "$inner" ] || continue 2
  done
  kept+=("$folder")
done < <(for folder in "${folders[@]}"; do printf '%d %s\n' "${#folder}" "$folder"; done | sort -rn | cut -d' ' -f2-)

echo "Removed ${#present[@]} installed files and the folders they leave empty."
for folder in "${kept[@]}"; do
  echo "Kept $folder: it holds what the install did not put there."
done
[ "$skipped" -eq 0 ] || echo "Ignored $skipped lines of $manifest that name no installed path." >&2
