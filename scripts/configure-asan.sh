#!/usr/bin/env bash
# Configures build-asan: the AddressSanitizer + UndefinedBehaviorSanitizer checking build, compiled
# with clang-14 so that the same instrumented libraries serve the unit tests (scripts/test-sanitizers.sh)
# and the libFuzzer targets (scripts/fuzz.sh). Usage: configure-asan.sh [extra cmake arguments]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build-asan"
# A tree configured with another compiler cannot switch: start it anew.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-14$' "$dir/CMakeCache.txt"; then
  rm -rf "$dir"
fi
CC=clang-14 CXX=clang++-14 "$root/scripts/configure.sh" "$dir" -DVORTANE_SANITIZE="address,undefined" \
  -DVORTANE_FUZZ=ON -DVORTANE_BUILD_BENCHMARKS=OFF "$@"
