# Mends to JUCE 7.0.5's plug-in client (patches/juce/*.patch; the README says what each changes and
# why). juce_add_plugin compiles the client module's wrapper sources into each plug-in target, so
# those targets compile a patched copy of the juce_audio_plugin_client module kept in the build tree;
# everything else, the test hosts included, keeps Debian's JUCE.
file(GLOB vortane_juce_patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/patches/juce/*.patch")
list(SORT vortane_juce_patches)
get_target_property(vortane_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(vortane_patched_modules "${PROJECT_BINARY_DIR}/juce-patched")
set(vortane_patched_client "${vortane_patched_modules}/juce_audio_plugin_client")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vortane_juce_patches})

# The copy is made again only when JUCE or a patch changed: a new copy rebuilds both wrappers.
set(vortane_patch_stamp "${vortane_juce_modules};${JUCE_VERSION}")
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
  find_program(VORTANE_PATCH_PROGRAM patch REQUIRED)
  file(REMOVE_RECURSE "${vortane_patched_modules}")
  file(MAKE_DIRECTORY "${vortane_patched_modules}")
  file(COPY "${vortane_juce_modules}/juce_audio_plugin_client" DESTINATION "${vortane_patched_modules}")
  foreach(patch_file IN LISTS vortane_juce_patches)
    # --fuzz=0: every context line must match, so a patch made for another JUCE fails here.
    execute_process(
      COMMAND "${VORTANE_PATCH_PROGRAM}" -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch -i "${patch_file}"
      WORKING_DIRECTORY "${vortane_patched_modules}"
      RESULT_VARIABLE patch_result OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
      file(REMOVE_RECURSE "${vortane_patched_modules}")
      message(FATAL_ERROR "${patch_file} does not apply cleanly to ${vortane_juce_modules}/juce_audio_plugin_client:\n${patch_output}")
    endif()
  endforeach()
  file(WRITE "${vortane_patch_stamp_file}" "${vortane_patch_stamp}")
  message(STATUS "JUCE plug-in client patched in ${vortane_patched_client}")
endif()

# The plug-in targets take the VST3 wrapper from the copy; its own includes ("../utility/...") stay
# inside the copy.
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES
  "${vortane_patched_client}/juce_audio_plugin_client_VST3.cpp")
