#!/usr/bin/env bash
# Builds everything and runs the whole test suite with ctest (display tests under Xvfb).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
source "$root/scripts/phases.sh"
phase "packages" "$root/scripts/install-deps.sh"
phase "configure" "$root/scripts/configure.sh" "$build"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_BASEDIR="$root"
phase "build" cmake --build "$build" -j"$(nproc)"
cd "$build"
phase "tests" xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" "$@"
