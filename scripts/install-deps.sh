#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the render tool need.
# Usage: install-deps.sh [checking]   (checking: also clang and libFuzzer for the AddressSanitizer
# build and the fuzz targets, which the normal build never needs)
# As root it installs what is missing. As another user it installs the missing packages through sudo
# (which asks for the password once), and when sudo is not there or does not allow it, it prints the
# one command to run as root and fails; with nothing missing it needs neither.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config juce-modules-source libgtest-dev libgmock-dev libbenchmark-dev
          libvorbis-dev libflac-dev ccache patch xvfb xauth x11-apps xdotool x11-utils openbox imagemagick python3 python3-pil python3-markdown fonts-dejavu-core fonts-cantarell
          liblilv-dev lv2-dev sordi lilv-utils jalv jackd2 sudo chromium
          libjack-jackd2-dev libfluidsynth-dev musescore-general-soundfont-small)
# (libfluidsynth-dev takes either JACK's development files; without libjack-jackd2-dev named here apt
# picks JACK 1's, which removes jackd2.)
for extra in "$@"; do
  case "$extra" in
    checking) packages+=(clang-14 libfuzzer-14-dev) ;;
    *) echo "usage: $0 [checking]" >&2; exit 2 ;;
  esac
done
# One query for all of them (a package dpkg does not know is not listed at all).
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
              awk '/ install ok installed$/ { printf "%s ", $1 }' || true)"
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing: ${missing[*]}"
  if command -v sudo >/dev/null 2>&1; then
    echo "Installing them as root through sudo:"
    sudo "$(cd "$(dirname "$0")" && pwd)/$(basename "$0")" "$@" && exit 0
    echo "sudo could not install them." >&2
  else
    echo "sudo is not installed." >&2
  fi
  echo "Run this as root (for example after 'su -'), then run this script again:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
