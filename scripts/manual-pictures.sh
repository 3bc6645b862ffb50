#!/usr/bin/env bash
# Renews the manual's pictures of the real editor (docs/images/screens/*.png): builds the display
# tests and the plug-in, opens the built editor under Xvfb, drives it into each state the manual shows
# and writes the pictures. Rebuild the manual afterwards (cmake --build build --target vortane_manual).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
"$root/scripts/install-deps.sh"
[ -f "$build/build.ninja" ] || "$root/scripts/configure.sh" "$build"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_BASEDIR="$root"
cmake --build "$build" -j"$(nproc)" --target vortane_ui_tests
mkdir -p "$root/docs/images/screens"
VORTANE_MANUAL_PICTURES="$root/docs/images/screens" \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/vortane_ui_tests" --gtest_filter='ManualPictures.*'
echo "Pictures written to $root/docs/images/screens"
