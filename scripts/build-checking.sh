#!/usr/bin/env bash
# Configures and builds the checking builds without running anything: build-asan (the unit tests and
# the fuzz targets under AddressSanitizer + UndefinedBehaviorSanitizer) and build-tsan (the threaded
# suites under ThreadSanitizer). scripts/test-sanitizers.sh and scripts/fuzz.sh then find them built.
# Usage: build-checking.sh [-jN]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
case "${1:-}" in -j*) jobs="${1#-j}" ;; esac
"$root/scripts/install-deps.sh" checking
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_BASEDIR="$root"
"$root/scripts/configure-asan.sh" >/dev/null
cmake --build "$root/build-asan" -j"$jobs" --target vortane_unit_tests vortane_fuzzers
"$root/scripts/configure-tsan.sh" >/dev/null
cmake --build "$root/build-tsan" -j"$jobs" --target vortane_threaded_tests
