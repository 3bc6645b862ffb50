#!/usr/bin/env bash
# Runs one gtest binary as N parallel shards (GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX), each one
# process with a fresh HOME of its own, on the X display of the caller (run it under xvfb-run).
# The checking builds use it instead of ctest: an instrumented process takes a good part of a second
# to start, and ctest starts one per test. Prints a failing shard's log and fails when any shard
# fails (a test failure, a sanitizer report, a leak at exit, or a shard over the time limit).
# Usage: run-gtest-shards.sh SHARDS BINARY [gtest arguments...]
set -uo pipefail
shards="$1"; binary="$2"; shift 2
[ "$shards" -ge 1 ] || shards=1
logs="$(mktemp -d /tmp/vortane-shards-XXXXXX)"

pids=()
for ((i = 0; i < shards; ++i)); do
  GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$i" timeout 2400 "$binary" "$@" >"$logs/$i.log" 2>&1 &
  pids+=($!)
done

failed=0; passed=0
for ((i = 0; i < shards; ++i)); do
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
  else
    status=$?
    failed=$((failed + 1))
    echo "---- shard $i of $shards failed (exit $status): $binary $*"
    cat "$logs/$i.log"
  fi
  grep -E '^\[==========\] .* ran\.|^\[  PASSED  \]|^\[  FAILED  \]' "$logs/$i.log" | sed "s/^/shard $i: /"
done
rm -rf "$logs"
echo "$(basename "$binary"): $passed of $shards shards passed"
[ "$failed" -eq 0 ]
