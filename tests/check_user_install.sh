#!/usr/bin/env bash
# build.sh and uninstall.sh as a producer runs them: as a user of their own, who may use sudo.
# A user made for the test (home in a temporary folder, sudo allowed for that user alone by a
# sudoers.d drop-in) runs the real build.sh on a build tree of its own that holds what this build
# made (--install-only: no second build). Everything must land in that home, belong to that user and
# nothing reach root's home; the missing packages go through sudo. Then uninstall.sh removes exactly
# the manifest's files, keeping a user preset, a file the user put into Factory and another plug-in;
# lines of a damaged manifest reach nothing.
# Without sudo (not allowed, or not installed) build.sh stops and names the command to run as root.
# Needs root (it creates the user); anything else skips (exit 77).
# Usage: check_user_install.sh <source root> <build dir>
set -euo pipefail
source_root="$1" build="$2"
if [ "$(id -u)" -ne 0 ] || ! command -v sudo >/dev/null || ! command -v useradd >/dev/null; then
  echo "skipped: needs root, sudo and useradd"
  exit 77
fi
# A container started with no-new-privileges gives setuid programs no root: sudo cannot work there.
if grep -q '^NoNewPrivs:[[:space:]]*1' /proc/self/status; then
  echo "skipped: sudo cannot run here (no-new-privileges is set)"
  exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }

tmp="$(mktemp -d /tmp/vortane-user-install-XXXXXX)"
chmod 755 "$tmp"
user="vortane-test-$$"
home="$tmp/home"
tree="$tmp/tree"
sudoers="/etc/sudoers.d/vortane-install-test-$$"
cleanup() {
  rm -f "$sudoers"
  ! id "$user" >/dev/null 2>&1 || userdel "$user" || true
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

useradd --home-dir "$home" --no-create-home --user-group --shell /bin/bash "$user"
mkdir -m 700 "$home"
chown "$user:" "$home"

# The source tree's scripts (root's, read-only to the user) over a build tree the user owns, holding
# what build.sh installs from.
mkdir -p "$tree/build/tools"
cp -r "$source_root/scripts" "$tree/scripts"
for artefact in "VORTANE_artefacts/Release/VST3/VORTANE.vst3" "VORTANE_artefacts/Release/LV2/VORTANE.lv2" \
                "VORTANE_MultiOut_artefacts/Release/VST3/VORTANE Instrument - MultiOut.vst3" \
                "VORTANE_MultiOut_artefacts/Release/LV2/VORTANE Instrument - MultiOut.lv2" \
                manual factory-presets tools/vortane_preset_installer tools/vortane_render; do
  mkdir -p "$(dirname "$tree/build/$artefact")"
  cp -r "$build/$artefact" "$tree/build/$artefact"
done
chown -R "$user:" "$tree/build"

# One package reads as missing to the user's own check, so the packages step needs root. Under sudo
# the real dpkg-query answers (sudo's secure_path leaves this folder out) and finds it installed.
shim="$tmp/shim"
mkdir "$shim"
cat >"$shim/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# dpkg-query as on a machine without the package "patch".
arguments=()
for argument in "$@"; do [ "$argument" = patch ] || arguments+=("$argument"); done
exec /usr/bin/dpkg-query "${arguments[@]}"
EOF
chmod 755 "$shim/dpkg-query"

allow_sudo() {
  printf '%s ALL=(root) NOPASSWD: %s\nDefaults:%s logfile=%s, loglinelen=0\n' \
    "$user" "$tree/scripts/install-deps.sh" "$user" "$tmp/sudo.log" >"$sudoers"
  chmod 440 "$sudoers"
  visudo -cqf "$sudoers" || fail "the sudoers drop-in does not parse"
}

# A login as the user, with no terminal (sudo cannot ask for a password) and nothing of root's
# environment, running the given command line.
as_user() {
  setsid -w runuser -l "$user" -c "$*" </dev/null
}

root_home="$(getent passwd root | cut -d: -f6)"
root_places() {
  for place in "$root_home/.vst3" "$root_home/.lv2" "$root_home/Music/Brackenfold" "$root_home/.local/share/Brackenfold"; do
    [ ! -e "$place" ] || find "$place" -printf '%p %i %T@\n'
  done | sort
}

# --- Without sudo: stopped before anything is installed, with the command for root. ---
# The command names every missing package: patch, and any this machine really lacks.
root_command='^  apt-get update && apt-get install -y --no-install-recommends ([^ ]+ )*patch( [^ ]+)*$'

if as_user "PATH='$shim':\$PATH '$tree/scripts/build.sh' --install-only" >"$tmp/refused.log" 2>&1; then
  cat "$tmp/refused.log"; fail "build.sh went on although sudo is not allowed"
fi
grep -qE "$root_command" "$tmp/refused.log" || { cat "$tmp/refused.log"; fail "no root command (sudo not allowed)"; }
nosudo="$tmp/no-sudo"
mkdir "$nosudo"
find /usr/bin -mindepth 1 -maxdepth 1 ! -name sudo -exec ln -s -t "$nosudo" {} +
if as_user "PATH='$shim:$nosudo' '$tree/scripts/build.sh' --install-only" >"$tmp/no-sudo.log" 2>&1; then
  cat "$tmp/no-sudo.log"; fail "build.sh went on without sudo"
fi
grep -qxF "sudo is not installed." "$tmp/no-sudo.log" || { cat "$tmp/no-sudo.log"; fail "sudo's absence not named"; }
grep -qE "$root_command" "$tmp/no-sudo.log" || { cat "$tmp/no-sudo.log"; fail "no root command (no sudo)"; }
[ -z "$(find "$home" -mindepth 1 -name '*VORTANE*')" ] || fail "something was installed after a refusal"

# --- The install. ---
root_before="$(root_places)"
allow_sudo
if ! as_user "PATH='$shim':\$PATH '$tree/scripts/build.sh' --install-only" >"$tmp/build.log" 2>&1; then
  cat "$tmp/build.log"; fail "build.sh as the user"
fi
grep -qF "COMMAND=$tree/scripts/install-deps.sh" "$tmp/sudo.log" || { cat "$tmp/build.log"; fail "the packages step did not go through sudo"; }
rm -f "$sudoers"

for installed in ".vst3/VORTANE.vst3" ".vst3/VORTANE Instrument - MultiOut.vst3" ".vst3/VORTANE Manual" \
                 ".lv2/VORTANE.lv2" ".lv2/VORTANE Instrument - MultiOut.lv2"; do
  [ -d "$home/$installed" ] || fail "$installed not installed"
done
diff -r "$tree/build/VORTANE_artefacts/Release/VST3/VORTANE.vst3" "$home/.vst3/VORTANE.vst3" >/dev/null || fail "VORTANE.vst3 differs from the build's"
diff -r "$tree/build/manual" "$home/.vst3/VORTANE Manual" >/dev/null || fail "the manual differs from the build's"
presets_folder="$home/Music/Brackenfold/VORTANE/Presets"
factory="$presets_folder/Factory"
presets="$(find "$tree/build/factory-presets/Factory" -name '*.vortane' | wc -l)"
[ "$presets" -gt 0 ] && [ "$(find "$factory" -name '*.vortane' | wc -l)" -eq "$presets" ] || fail "not every factory preset in $factory"
[ -f "$tree/build/render.wav" ] || fail "no test render"
strangers="$(find "$home" "$tree/build" ! -user "$user" -o ! -group "$user")"
[ -z "$strangers" ] || fail "not the user's: $strangers"
[ "$(root_places)" = "$root_before" ] || fail "root's home changed"

manifest="$home/.local/share/Brackenfold/VORTANE/installed-files"
[ -f "$manifest" ] || fail "no manifest"
cut -c3- "$manifest" | sort >"$tmp/listed"
while IFS= read -r path; do
  case "$path" in "$home"/*) ;; *) fail "listed outside the user's home: $path" ;; esac
  [ -e "$path" ] || fail "listed but not there: $path"
done <"$tmp/listed"
grep -qxF "f $factory/.installed-presets" "$manifest" || fail "the presets' manifest is not listed"

# --- The user's own files, then the uninstall. ---
as_user "mkdir -p '$presets_folder/User' ~/.vst3/Other.vst3 &&
  echo mine >'$presets_folder/User/Mine.vortane' && echo own >'$factory/Drums/My Own.vortane' && touch ~/.vst3/Other.vst3/x"
# Lines a damaged manifest might hold lead nowhere: the file they point at stays.
as_user "echo keep >~/keep.txt && printf '%s\n' 'f $home/./keep.txt' 'f $home/x/../keep.txt' 'f keep.txt' 'q $home/keep.txt' >>'$manifest'"
find "$home" -mindepth 1 | sort >"$tmp/before"
if ! as_user "'$tree/scripts/uninstall.sh'" >"$tmp/uninstall.log" 2>&1; then
  cat "$tmp/uninstall.log"; fail "uninstall.sh"
fi
# Exactly the listed files go, and the listed folders that hold nothing else.
comm -23 "$tmp/before" "$tmp/listed" >"$tmp/unlisted"
awk 'FILENAME == ARGV[1] { unlisted[++n] = $0; print; next }
     { for (i = 1; i <= n; ++i) if (index(unlisted[i], $0 "/") == 1) { print; next } }' \
  "$tmp/unlisted" "$tmp/listed" | sort >"$tmp/expected"
find "$home" -mindepth 1 | sort >"$tmp/after"
diff "$tmp/expected" "$tmp/after" || { cat "$tmp/uninstall.log"; fail "uninstall removed other than the manifest's (<: expected, >: there)"; }
[ "$(cat "$presets_folder/User/Mine.vortane")" = mine ] || fail "the user preset changed"
[ -f "$factory/Drums/My Own.vortane" ] && [ -f "$home/.vst3/Other.vst3/x" ] || fail "the user's files went"
[ ! -e "$home/.vst3/VORTANE.vst3" ] && [ ! -e "$manifest" ] || fail "the install stayed"
grep -qx "Ignored 4 lines of $manifest that name no installed path." "$tmp/uninstall.log" || fail "damaged lines not reported"
as_user "'$tree/scripts/uninstall.sh'" | grep -q "Nothing to remove" || fail "a second uninstall"
echo "ok: installed $presets presets and the plug-ins as $user, removed them and kept the user's files"
