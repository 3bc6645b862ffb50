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

source "$root/scripts/phases.sh"
"$root/scripts/install-deps.sh" checking
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_BASEDIR="$root"
supp="$root/tests/sanitizers"

# The suites whose code runs on more than one thread: the state lock, the folder watcher, the update
# checker's requests, the state manager's registry and notifications, the visualizer's feed and
# history, the knob frames' prerender thread, and the visualizer's render thread against the feed
# intake, resizing and the stop sequence. (The ThreadSanitizer build compiles only the files that
# hold them: tests/CMakeLists.txt, vortane_threaded_tests.)
threaded_suites=(ReentrantStateLock'*' FolderWatcher'*' PresetFolderWatch UpdateChecker'*' StateManager'*' VisualizerFeed
                 SampleHistory VisualizerRenderThread LatencyLine EditorKnobFrames PresetLibraryTest)

# A gtest filter for whole suites, also under an instantiation prefix ("Prefix/Suite.Name").
suites_filter() {
  local filter="" suite
  for suite in "$@"; do filter+="${filter:+:}$suite.*:*/$suite.*"; done
  echo "$filter"
}

# Instrumented binaries run as one process per core (scripts/run-gtest-shards.sh), not one per
# test: an instrumented process takes a good part of a second just to start.
build_and_run() {
  local kind="$1" dir="$2" sanitize="$3" target="$4"; shift 4
  if [ "$sanitize" = "address,undefined" ]; then
    "$root/scripts/configure-asan.sh" >/dev/null
  else
    "$root/scripts/configure-tsan.sh" >/dev/null
  fi
  phase "$kind build" cmake --build "$dir" -j"$jobs" --target "$target"
  phase "$kind tests" run_tests "$dir/tests/$target" "$@"
}

run_tests() {
  local binary="$1"; shift
  xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/run-gtest-shards.sh" "$jobs" "$binary" "$@"
}

for kind in "${kinds[@]}"; do
  case "$kind" in
    asan)
      echo "== AddressSanitizer + UndefinedBehaviorSanitizer: all unit tests"
      export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
      export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
      # The update checker's tests load libcurl, whose dependencies' load-time allocations are only
      # recognised (and suppressed) with the slow unwinder; everything else keeps the fast one.
      requests="$(suites_filter UpdateChecker'*')"
      # The lane shares of the detection fit on the recorded loops are a measure of the sound (three
      # levels of eight-second loops through the whole processor): the plain build checks them. The
      # fit's own code runs instrumented in its other suites (no hits, the undo step).
      measures="$(suites_filter DetectionFitOnDrums)"
      ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1" \
        build_and_run asan "$root/build-asan" "address,undefined" vortane_unit_tests --gtest_filter="-$requests:$measures"
      ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0" \
        phase "asan tests (requests)" run_tests "$root/build-asan/tests/vortane_unit_tests" --gtest_filter="$requests"
      ;;
    tsan)
      echo "== ThreadSanitizer: the threaded suites"
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:print_suppressions=0" \
        build_and_run tsan "$root/build-tsan" "thread" vortane_threaded_tests --gtest_filter="$(suites_filter "${threaded_suites[@]}")"
      ;;
  esac
done
