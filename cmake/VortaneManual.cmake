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
  "${PROJECT_SOURCE_DIR}/tools/manual/draw_signal_flow.py")

add_custom_command(OUTPUT "${VORTANE_MANUAL_DIR}/index.html"
  COMMAND "${VORTANE_PYTHON3}" "${PROJECT_SOURCE_DIR}/tools/manual/build_manual.py"
          "${PROJECT_SOURCE_DIR}/docs" "${VORTANE_MANUAL_DIR}" "${PROJECT_VERSION}"
  DEPENDS ${vortane_manual_sources} ${vortane_manual_tools}
  COMMENT "Building the HTML manual"
  VERBATIM)
add_custom_target(vortane_manual ALL DEPENDS "${VORTANE_MANUAL_DIR}/index.html")

# Copies the manual into a bundle's resource folder after the bundle's module is linked, so a bundle
# installed anywhere carries its own manual. `resources` is the folder inside the bundle.
function(vortane_bundle_manual target resources)
  add_dependencies(${target} vortane_manual)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${resources}/Manual"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${VORTANE_MANUAL_DIR}" "${resources}/Manual"
    VERBATIM)
endfunction()

# The VST3 bundles: the module is in Contents/x86_64-linux, the resources in Contents/Resources.
foreach(plugin VORTANE VORTANE_MultiOut)
  vortane_bundle_manual(${plugin}_VST3 "$<TARGET_FILE_DIR:${plugin}_VST3>/../Resources")
endforeach()
