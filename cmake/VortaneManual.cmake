# The manual: docs/NN-*.md built into one HTML page with Debian's python3-markdown, and a copy of it
# inside each plug-in bundle (Contents/Resources/Manual), where the editor's manual button finds it.

# Debian's interpreter, where Debian's python3-markdown lives (a python3 earlier in PATH may not have it).
find_program(VORTANE_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT VORTANE_PYTHON3)
  find_program(VORTANE_PYTHON3 NAMES python3 REQUIRED)
endif()
execute_process(COMMAND "${VORTANE_PYTHON3}" -c "import markdown" RESULT_VARIABLE vortane_markdown_missing
  OUTPUT_QUIET ERROR_QUIET)
if(vortane_markdown_missing)
  message(FATAL_ERROR "The manual needs python3-markdown for ${VORTANE_PYTHON3} (scripts/install-deps.sh installs it)")
endif()

set(VORTANE_MANUAL_DIR "${PROJECT_BINARY_DIR}/manual")
file(GLOB vortane_manual_sources CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/docs/*.md" "${PROJECT_SOURCE_DIR}/docs/images/*" "${PROJECT_SOURCE_DIR}/docs/images/*/*")
set(vortane_manual_tools "${PROJECT_SOURCE_DIR}/tools/manual/build_manual.py"
  "${PROJECT_SOURCE_DIR}/tools/manual/draw_signal_flow.py" "${PROJECT_SOURCE_DIR}/tools/manual/factory_presets.py")
# The chapter of factory presets is made from the preset tables at each build.
file(GLOB vortane_manual_preset_tables CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/presets/factory/*.preset-table")

add_custom_command(OUTPUT "${VORTANE_MANUAL_DIR}/index.html"
  COMMAND "${VORTANE_PYTHON3}" "${PROJECT_SOURCE_DIR}/tools/manual/build_manual.py"
          "${PROJECT_SOURCE_DIR}/docs" "${VORTANE_MANUAL_DIR}" "${PROJECT_VERSION}" "${PROJECT_SOURCE_DIR}/presets/factory"
  DEPENDS ${vortane_manual_sources} ${vortane_manual_tools} ${vortane_manual_preset_tables}
  COMMENT "Building the HTML manual"
  VERBATIM)
add_custom_target(vortane_manual ALL DEPENDS "${VORTANE_MANUAL_DIR}/index.html")

# The manual inside each bundle's resource folder, so a bundle installed anywhere carries its own.
# Copied again whenever the manual or the bundle's module is rebuilt (a stamp per bundle records it).
set(vortane_bundle_manual_stamps)
function(vortane_bundle_manual target resources)
  set(stamp "${PROJECT_BINARY_DIR}/manual-in-${target}.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${resources}/Manual"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${VORTANE_MANUAL_DIR}" "${resources}/Manual"
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS "${VORTANE_MANUAL_DIR}/index.html" "$<TARGET_FILE:${target}>"
    COMMENT "Copying the manual into the bundle of ${target}"
    VERBATIM)
  set(vortane_bundle_manual_stamps ${vortane_bundle_manual_stamps} "${stamp}" PARENT_SCOPE)
endfunction()

# The VST3 bundles: the module is in Contents/x86_64-linux, the resources in Contents/Resources.
# The LV2 bundles keep it as Manual/ beside the plug-in's library, where the editor looks in that layout.
foreach(plugin VORTANE VORTANE_MultiOut)
  vortane_bundle_manual(${plugin}_VST3 "$<TARGET_FILE_DIR:${plugin}_VST3>/../Resources")
  vortane_bundle_manual(${plugin}_LV2 "$<TARGET_FILE_DIR:${plugin}_LV2>")
endforeach()
# Built by default and by scripts/build.sh; the display tests that open the manual depend on it.
add_custom_target(vortane_bundle_manuals ALL DEPENDS ${vortane_bundle_manual_stamps})
add_dependencies(vortane_bundle_manuals vortane_manual VORTANE_VST3 VORTANE_MultiOut_VST3 VORTANE_LV2 VORTANE_MultiOut_LV2)
