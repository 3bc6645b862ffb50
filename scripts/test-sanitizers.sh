#!/usr/bin/env bash
# Checking builds: the unit tests under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan,
# clang-14; the fuzz targets of scripts/fuzz.sh live in the same build and share its instrumented
# libraries), and the tests that run our code on several threads under ThreadSanitizer (build-tsan).
# Usage: test-sanitizers.sh [-jN] [asan] [tsan]   (no kind named: both; -j defaults to nproc)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
kinds=()
for arg in "$@"; do
  case "$arg" in
    -j*) jobs="${arg#-j}" ;;
    asan|tsan) kinds+=("$arg") ;;
    *) echo "usage: $0 [-jN] [asan] [tsan]" >&2; exit 2 ;;
  esac
done
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)

"$root/scripts/install-deps.sh" checking
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime CCACHE_BASEDIR="$root"
supp="$root/tests/sanitizers"

# The suites whose code runs on more than one thread: the state lock, the folder watcher, the update
# checker's pool, the state manager's registry and notifications, the visualizer's feed and history,
# the knob frames' prerender thread, and the visualizer's render thread against the feed intake, resizing
# and the stop sequence. (ctest regex: a test is "[Prefix/]Suite.Name[/N]".)
threaded='(^|/)(ReentrantStateLock[A-Za-z]*|FolderWatcher[A-Za-z]*|PresetFolderWatch|UpdateChecker[A-Za-z]*|StateManager[A-Za-z]*|VisualizerFeed|SampleHistory|VisualizerRenderThread|LatencyLine|EditorKnobFrames|PresetLibraryTest)\.'

build_and_run() {
  local dir="$1" sanitize="$2"; shift 2
  if [ "$sanitize" = "address,undefined" ]; then
    "$root/scripts/configure-asan.sh" >/dev/null
  else
    "$root/scripts/configure.sh" "$dir" -DVORTANE_SANITIZE="$sanitize" -DVORTANE_BUILD_BENCHMARKS=OFF >/dev/null
  fi
  cmake --build "$dir" -j"$jobs" --target vortane_unit_tests
  run_tests "$dir" "$@"
}

run_tests() {
  local dir="$1"; shift
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$jobs" "$@")
}

for kind in "${kinds[@]}"; do
  case "$kind" in
    asan)
      echo "== AddressSanitizer + UndefinedBehaviorSanitizer: all unit tests"
      export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
      export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
      # The update checker's tests load libcurl, whose dependencies' load-time allocations are only
      # recognised (and suppressed) with the slow unwinder; everything else keeps the fast one.
      requests='(^|/)UpdateChecker[A-Za-z]*\.'
      ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1" \
        build_and_run "$root/build-asan" "address,undefined" -E "^DspLayering$|$requests"
      ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0" \
        run_tests "$root/build-asan" -R "$requests"
      ;;
    tsan)
      echo "== ThreadSanitizer: the threaded suites"
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:print_suppressions=0" \
        build_and_run "$root/build-tsan" "thread" -R "$threaded"
      ;;
  esac
done
