#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the render tool need. Run as root.
# Usage: install-deps.sh [checking]   (checking: also clang and libFuzzer for the AddressSanitizer
# build and the fuzz targets, which the normal build never needs)
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config juce-modules-source libgtest-dev libgmock-dev libbenchmark-dev
          libvorbis-dev libflac-dev ccache patch xvfb xauth x11-apps xdotool x11-utils openbox imagemagick python3 python3-pil python3-markdown fonts-dejavu-core fonts-cantarell
          liblilv-dev lv2-dev sordi lilv-utils jalv jackd2 chromium)
for extra in "$@"; do
  case "$extra" in
    checking) packages+=(clang-14 libfuzzer-14-dev) ;;
    *) echo "usage: $0 [checking]" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
