#!/usr/bin/env bash
# Every test that ctest lists has a name a person can read. gtest names a parameterised case by
# what it prints for the parameter, and a type without PrintTo prints as "N-byte object <..bytes..>";
# ctest takes that into the test's name. A case type needs a PrintTo (or a name generator and a
# PrintTo) so that a failing name says which case failed. Two cases that print alike would also
# collide in ctest's list, so the names ctest derives must be unique.
# Usage: check_test_names.sh GTEST_BINARY...
set -euo pipefail
status=0
for binary in "$@"; do
  list="$("$binary" --gtest_list_tests)"
  dumps="$(grep -- '-byte object' <<<"$list" || true)"
  if [ -n "$dumps" ]; then
    echo "$(basename "$binary"): cases named by a byte dump (give the case type a PrintTo):"
    echo "$dumps" | head -n 20
    status=1
  fi
  # ctest's name, as CMake's GoogleTest discovery derives it: an index is replaced by the printed
  # parameter ("Suite.Test/0  # GetParam() = x" -> "Suite.Test/x").
  duplicates="$(awk '
    /^[^ ]/ { suite = $0; sub(/\.( *#.*)?$/, "", suite); next }
    {
      line = $0; sub(/^ +/, "", line)
      if (line ~ /\/[0-9]+ +# GetParam\(\) = /) sub(/\/[0-9]+ +# GetParam\(\) = /, "/", line)
      print suite "." line
    }' <<<"$list" | sort | uniq -d)"
  if [ -n "$duplicates" ]; then
    echo "$(basename "$binary"): cases that print alike, so ctest lists one name twice:"
    echo "$duplicates" | head -n 20
    status=1
  fi
done
exit "$status"
