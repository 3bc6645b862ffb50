#!/usr/bin/env bash
# Builds the libFuzzer targets in the AddressSanitizer + UndefinedBehaviorSanitizer checking build
# (build-asan, clang-14) and runs each one for a bounded time, starting from its committed seeds in
# tests/fuzz/seeds/<target>. Fails on any finding: a crash, a hang, a sanitizer report or a broken
# promise. A finding's input is kept in build-asan/fuzz/findings/<target>/; fix the fault, then
# commit the input to tests/fixtures/fuzz/<target>/, where the unit tests replay it.
# Usage: fuzz.sh [-jN] [-tSECONDS] [target...]   (defaults: nproc, FUZZ_SECONDS or 50 s, all five)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
seconds="${FUZZ_SECONDS:-50}"
targets=()
for arg in "$@"; do
  case "$arg" in
    -j*) jobs="${arg#-j}" ;;
    -t*) seconds="${arg#-t}" ;;
    state_chunk|preset_file|settings_file|parameter_text|version_answer) targets+=("$arg") ;;
    *) echo "usage: $0 [-jN] [-tSECONDS] [state_chunk|preset_file|settings_file|parameter_text|version_answer ...]" >&2; exit 2 ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(state_chunk preset_file settings_file parameter_text version_answer)

source "$root/scripts/phases.sh"
"$root/scripts/install-deps.sh" checking
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_BASEDIR="$root"
build="$root/build-asan"
"$root/scripts/configure-asan.sh" >/dev/null
phase "fuzz build" cmake --build "$build" -j"$jobs" --target vortane_fuzzers
fuzz_start=$(date +%s)

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"

# One target per core at a time: each libFuzzer process is single-threaded, so on N cores N targets
# run side by side, each for its full time.
run_target() {
  local name="$1"
  local work="$build/fuzz"
  local corpus="$work/corpus/$name"      # what this run adds; the committed seeds stay untouched
  local findings="$work/findings/$name"
  local log="$work/$name.log"
  rm -rf "$corpus" "$findings"; mkdir -p "$corpus" "$findings"
  # -timeout: one input taking longer is a hang. -rss_limit_mb: growing without bound is a finding.
  # The version answer may be as long as the checker reads (64 KiB); the others' seeds set the length.
  local extra=()
  [ "$name" != version_answer ] || extra=(-max_len=65600)
  local status=0
  "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 "${extra[@]}" \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$root/tests/fuzz/seeds/$name" >"$log" 2>&1 || status=$?
  echo "$status" >"$work/$name.status"
}

mkdir -p "$build/fuzz"
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "== fuzz_$name: ${seconds} s"
  run_target "$name" &
  running=$((running + 1))
done
wait

passed=0; failed=0; summary=()
for name in "${targets[@]}"; do
  findings="$build/fuzz/findings/$name"
  log="$build/fuzz/$name.log"
  status="$(cat "$build/fuzz/$name.status" 2>/dev/null || echo 1)"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ] && [ -z "$(ls -A "$findings")" ]; then
    passed=$((passed + 1)); summary+=("fuzz_$name: ${runs:-?} inputs in ${seconds} s, no finding")
  else
    failed=$((failed + 1)); summary+=("fuzz_$name: FINDING (exit $status), inputs in $findings, log $log")
    tail -n 60 "$log"
  fi
done

[ -z "${VORTANE_PHASE_LOG:-}" ] || printf 'fuzz runs\t%s\t%s\n' "$(($(date +%s) - fuzz_start))" "$failed" >>"$VORTANE_PHASE_LOG"
printf '%s\n' "${summary[@]}"
echo "Fuzzing: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
