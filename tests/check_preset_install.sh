#!/usr/bin/env bash
# The installer as build.sh runs it: into the Presets folder the plug-in reads (~/Music, or the
# Music folder of ~/.config/user-dirs.dirs), replacing its own earlier install, leaving User alone.
# Usage: check_preset_install.sh <vortane_preset_installer> <generated library root>
set -euo pipefail
installer="$1" library="$2"
home="$(mktemp -d)"; trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
count() { find "$1" -name '*.vortane' | wc -l; }
expected="$(count "$library/Factory")"
[ "$expected" -gt 0 ] || fail "no generated presets in $library"

presets="$home/Music/Brackenfold/VORTANE/Presets"
mkdir -p "$presets/User" "$presets/Factory/Drums"
echo mine > "$presets/User/Mine.vortane"
HOME="$home" "$installer" "$library" >/dev/null
[ "$(count "$presets/Factory")" -eq "$expected" ] || fail "not every preset in $presets/Factory"
# A preset the last install put there and the library no longer has goes on the next install.
echo old > "$presets/Factory/Drums/Dropped.vortane"
echo "Drums/Dropped.vortane" >> "$presets/Factory/.installed-presets"
HOME="$home" "$installer" "$library" >/dev/null
[ ! -e "$presets/Factory/Drums/Dropped.vortane" ] || fail "a dropped preset stayed"
[ "$(cat "$presets/User/Mine.vortane")" = mine ] || fail "the User preset changed"

# With an XDG Music folder the presets go there, as the plug-in finds them.
mkdir -p "$home/.config" "$home/Musik"
echo 'XDG_MUSIC_DIR="$HOME/Musik"' > "$home/.config/user-dirs.dirs"
HOME="$home" "$installer" "$library" >/dev/null
[ "$(count "$home/Musik/Brackenfold/VORTANE/Presets/Factory")" -eq "$expected" ] || fail "not installed into XDG_MUSIC_DIR"
echo "ok: $expected presets installed and replaced"
