# Mends to JUCE 7.0.5 (patches/juce/*.patch; the README says what each changes and why). The modules
# they touch are copied into the build tree and patched there, and the targets that compile those
# modules' sources take them from the copy: every plug-in format's wrapper (and the plug-in client's
# shared utilities), which juce_add_plugin compiles into each plug-in target, and juce_gui_basics,
# which the one JUCE library compiles for the plug-ins and the tests alike. Every other module stays
# Debian's.
include("${CMAKE_CURRENT_LIST_DIR}/VortaneJucePatchChecks.cmake")
set(vortane_patched_module_names juce_audio_plugin_client juce_gui_basics)
file(GLOB vortane_juce_patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/patches/juce/*.patch")
list(SORT vortane_juce_patches)
get_target_property(vortane_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(vortane_patched_modules "${PROJECT_BINARY_DIR}/juce-patched")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vortane_juce_patches})

# The copy is made again only when JUCE's files or a patch changed: a new copy recompiles what uses
# it. Debian's files are hashed by content (a package update may keep the version number).
vortane_juce_sources_hash(vortane_juce_sources_hash "${vortane_juce_modules}" "${vortane_patched_module_names}")
set(vortane_patch_stamp "${vortane_juce_modules};${JUCE_VERSION};${vortane_patched_module_names};${vortane_juce_sources_hash}")
foreach(patch_file IN LISTS vortane_juce_patches)
  file(SHA256 "${patch_file}" patch_hash)
  string(APPEND vortane_patch_stamp ";${patch_hash}")
endforeach()
set(vortane_patch_stamp_file "${vortane_patched_modules}/applied.txt")
set(vortane_applied_stamp "")
if(EXISTS "${vortane_patch_stamp_file}")
  file(READ "${vortane_patch_stamp_file}" vortane_applied_stamp)
endif()

if(NOT vortane_applied_stamp STREQUAL vortane_patch_stamp)
  vortane_juce_patch_problems(patch_problems "${vortane_juce_modules}" "${vortane_patched_module_names}" "${vortane_juce_patches}")
  if(patch_problems)
    list(JOIN patch_problems "\n  " patch_problems)
    message(FATAL_ERROR "The JUCE patches cannot be used as they are:\n  ${patch_problems}")
  endif()
  find_program(VORTANE_PATCH_PROGRAM patch REQUIRED)
  file(REMOVE_RECURSE "${vortane_patched_modules}")
  file(MAKE_DIRECTORY "${vortane_patched_modules}")
  foreach(module IN LISTS vortane_patched_module_names)
    file(COPY "${vortane_juce_modules}/${module}" DESTINATION "${vortane_patched_modules}")
  endforeach()
  # The copy keeps Debian's file times: newer ones make the build recompile from it, also when a
  # patch was removed and a file went back to Debian's text.
  file(GLOB_RECURSE copied_files "${vortane_patched_modules}/*")
  file(TOUCH_NOCREATE ${copied_files})
  foreach(patch_file IN LISTS vortane_juce_patches)
    # --fuzz=0: every context line must match, so a patch made for another JUCE fails here.
    execute_process(
      COMMAND "${VORTANE_PATCH_PROGRAM}" -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch -i "${patch_file}"
      WORKING_DIRECTORY "${vortane_patched_modules}"
      RESULT_VARIABLE patch_result OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
      file(REMOVE_RECURSE "${vortane_patched_modules}")
      message(FATAL_ERROR "${patch_file} does not apply cleanly to the JUCE modules in ${vortane_juce_modules}:\n${patch_output}")
    endif()
  endforeach()
  file(WRITE "${vortane_patch_stamp_file}" "${vortane_patch_stamp}")
  message(STATUS "JUCE modules patched in ${vortane_patched_modules}")
endif()

# A module's sources include their own files by relative path, so they stay inside the copy; the
# module headers other modules include are unchanged (the checks above make sure) and come from
# Debian's tree. Every format's wrapper of the plug-in client that JUCE defines takes its sources
# from the copy, so a mend to the client reaches VST3 and LV2 alike.
set(vortane_patched_targets juce_gui_basics)
foreach(format IN ITEMS VST3 LV2 VST Standalone Unity AU AUv3 AAX)
  if(TARGET juce_audio_plugin_client_${format})
    list(APPEND vortane_patched_targets juce_audio_plugin_client_${format})
  endif()
endforeach()
foreach(target IN LISTS vortane_patched_targets)
  get_target_property(sources ${target} INTERFACE_SOURCES)
  string(REPLACE "${vortane_juce_modules}/" "${vortane_patched_modules}/" patched_sources "${sources}")
  if(patched_sources STREQUAL sources)
    message(FATAL_ERROR "${target} has no sources under ${vortane_juce_modules} to take from the patched copy")
  endif()
  set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${patched_sources}")
endforeach()
