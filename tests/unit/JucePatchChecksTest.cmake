# The configure's checks of the JUCE patches (cmake/VortaneJucePatchChecks.cmake), on a made-up
# modules tree: a patched copy must follow Debian's files, a patch may change only files that nothing
# outside its copied module reads, and its line ends must match the file it changes.
# Run: cmake -DWORK_DIR=<empty folder> -P JucePatchChecksTest.cmake (ctest does).
cmake_minimum_required(VERSION 3.22)

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/VortaneJucePatchChecks.cmake")

set(failures "")
macro(fail message)
  list(APPEND failures "${message}")
endmacro()

file(REMOVE_RECURSE "${WORK_DIR}")
set(modules "${WORK_DIR}/modules")
# fake_mod: its public header includes one header of its own; its .cpp includes private files (one
# with CR LF line ends as JUCE's, one with LF). other_mod's public header reads one of fake_mod's.
file(WRITE "${modules}/fake_mod/fake_mod.h" "#pragma once\n#include \"detail/fake_public.h\"\n")
file(WRITE "${modules}/fake_mod/detail/fake_public.h" "int a();\n")
file(WRITE "${modules}/fake_mod/detail/other_reads.h" "int b();\n")
file(WRITE "${modules}/fake_mod/fake_mod.cpp" "#include \"native/crlf.cpp\"\r\n#include \"native/lf.cpp\"\r\n")
file(WRITE "${modules}/fake_mod/native/crlf.cpp" "int a()\r\n{\r\n    return 1;\r\n}\r\n")
file(WRITE "${modules}/fake_mod/native/lf.cpp" "int c()\n{\n    return 1;\n}\n")
file(WRITE "${modules}/other_mod/other_mod.h" "#pragma once\n  #  include <fake_mod/detail/other_reads.h>\n")
file(WRITE "${modules}/other_mod/other.cpp" "int d() { return 1; }\n")

# A patch of `file` that changes "return 1;" into "return 2;", with the given line ends for its
# header lines and for its hunk's lines.
function(write_patch name file hunk_end)
  file(WRITE "${WORK_DIR}/${name}"
    "--- a/${file}\n+++ b/${file}\n@@ -1,4 +1,4 @@\n"
    " int a()${hunk_end} {${hunk_end}-    return 1;${hunk_end}+    return 2;${hunk_end} }${hunk_end}")
endfunction()

# A table of patches and the fault each must bring, if any.
write_patch(good-crlf.patch "fake_mod/native/crlf.cpp" "\r\n")
write_patch(good-lf.patch "fake_mod/native/lf.cpp" "\n")
write_patch(public-header.patch "fake_mod/detail/fake_public.h" "\n")
write_patch(read-by-another-module.patch "fake_mod/detail/other_reads.h" "\n")
write_patch(lf-into-crlf.patch "fake_mod/native/crlf.cpp" "\n")
write_patch(crlf-into-lf.patch "fake_mod/native/lf.cpp" "\r\n")
write_patch(not-copied.patch "other_mod/other.cpp" "\n")
set(cases
  "good-crlf.patch|"
  "good-lf.patch|"
  "public-header.patch|fake_public.h, which other modules and our code read"
  "read-by-another-module.patch|other_reads.h, which other modules and our code read"
  "lf-into-crlf.patch|does not end in CR LF"
  "crlf-into-lf.patch|does not end in LF"
  "not-copied.patch|outside the copied modules")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 patch)
  list(LENGTH fields n)
  set(expected "")
  if(n GREATER 1)
    list(GET fields 1 expected)
  endif()
  vortane_juce_patch_problems(problems "${modules}" "fake_mod" "${WORK_DIR}/${patch}")
  list(LENGTH problems count)
  if(expected STREQUAL "")
    if(NOT count EQUAL 0)
      fail("${patch}: no fault expected, got: ${problems}")
    endif()
  else()
    string(FIND "${problems}" "${expected}" at)
    if(NOT count EQUAL 1 OR at LESS 0)
      fail("${patch}: expected one fault with '${expected}', got: '${problems}'")
    endif()
  endif()
endforeach()

# The copy's stamp follows the contents of Debian's files, also when their size stays the same.
vortane_juce_sources_hash(before "${modules}" "fake_mod")
vortane_juce_sources_hash(again "${modules}" "fake_mod")
if(NOT before STREQUAL again)
  fail("the sources hash changes with nothing changed")
endif()
file(WRITE "${modules}/fake_mod/native/lf.cpp" "int c()\n{\n    return 3;\n}\n")
vortane_juce_sources_hash(after "${modules}" "fake_mod")
if(before STREQUAL after)
  fail("the sources hash misses a changed file of the same size")
endif()
file(WRITE "${modules}/other_mod/other.cpp" "int d() { return 2; }\n")
vortane_juce_sources_hash(other "${modules}" "fake_mod")
if(NOT after STREQUAL other)
  fail("the sources hash follows a module that is not copied")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  list(JOIN failures "\n  " failures)
  message(FATAL_ERROR "JUCE patch checks:\n  ${failures}")
endif()
message(STATUS "JUCE patch checks: all cases as expected")
