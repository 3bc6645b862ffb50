#!/usr/bin/env bash
# Builds everything and runs the whole test suite with ctest (display tests under Xvfb).
# Usage: test.sh [--build-only | --tests-only] [ctest arguments...]
#   (CI runs the two halves apart, to compile the checking builds while the tests run: .ci/run)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
steps=all
case "${1:-}" in
  --build-only) steps=build; shift ;;
  --tests-only) steps=tests; shift ;;
esac
source "$root/scripts/phases.sh"
if [ "$steps" != tests ]; then
  phase "packages" "$root/scripts/install-deps.sh"
  phase "configure" "$root/scripts/configure.sh" "$build"
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_BASEDIR="$root"
  phase "build" cmake --build "$build" -j"$(nproc)"
fi
if [ "$steps" != build ]; then
  cd "$build"
  phase "tests" xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" "$@"
fi
