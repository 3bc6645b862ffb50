# Our own code: static libraries on top of the one JUCE library.
function(vortane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter)
  # Only the clang checking build (scripts/configure-asan.sh) meets clang's extra warnings. Placeholder
  # widgets keep members their full versions will use, which clang flags and GCC does not.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wno-unused-private-field)
  endif()
endfunction()

option(VORTANE_UNITY_BUILD "Compile our libraries' files in batches" ON)

function(vortane_static_lib name)
  cmake_parse_arguments(ARG "" "" "DIRS;FLATDIRS;LINK" ${ARGN})
  set(srcs)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND srcs ${found})
  endforeach()
  foreach(dir IN LISTS ARG_FLATDIRS)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND srcs ${found})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/source")
  target_link_libraries(${name} PUBLIC vortane_juce ${ARG_LINK})
  # Our files compile in batches of eight: most of a file's compile time goes into JUCE's headers,
  # which a batch reads once (the libraries' compile time on two cores: see the README).
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    UNITY_BUILD ${VORTANE_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 8)
  vortane_warnings(${name})
endfunction()

configure_file(cmake/BuildSettings.h.in "${PROJECT_BINARY_DIR}/generated/BuildSettings.h" @ONLY)

# The parameter table: constant data every layer reads.
vortane_static_lib(vortane_params DIRS source/parameters)
# DSP units: plain classes, no processor, value trees or components.
vortane_static_lib(vortane_dsp DIRS source/dsp_common source/processor/dsp source/fx LINK vortane_params)
# State, presets and settings.
vortane_static_lib(vortane_core DIRS source/state LINK vortane_dsp)
target_include_directories(vortane_core PUBLIC "${PROJECT_BINARY_DIR}/generated")

include(cmake/VortaneResources.cmake OPTIONAL)

# The processor and its editor: one library, since the processor creates the editor.
vortane_static_lib(vortane_plugin DIRS source/ui FLATDIRS source/processor LINK vortane_core)
if(TARGET vortane_resources)
  target_link_libraries(vortane_plugin PUBLIC vortane_resources)
endif()

# Precompiled headers, in the clang build (the AddressSanitizer and fuzzing build) only: most of the
# time spent compiling one of our files there goes into JUCE's headers, and clang reads a precompiled
# header lazily (an editor test: 14 s of CPU instead of 24). GCC loads the whole of its 270 MB image
# into every file and gained nothing (a DSP test: 18 s instead of 9), so the GCC builds parse as before.
# One precompiled header serves each group of libraries that compile alike (same flags and
# definitions, all position-independent): the parameter table and the DSP units read JUCE's core and
# audio basics; the state, the processor and the editor read the audio processors module, which
# brings the GUI modules too. The tests share one of their own (tests/CMakeLists.txt).
set(VORTANE_PRECOMPILE_HEADERS OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(VORTANE_PRECOMPILE_HEADERS ON)
endif()
if(VORTANE_PRECOMPILE_HEADERS)
  target_precompile_headers(vortane_params PRIVATE <juce_audio_basics/juce_audio_basics.h>)
  target_precompile_headers(vortane_dsp REUSE_FROM vortane_params)
  target_precompile_headers(vortane_core PRIVATE <juce_audio_processors/juce_audio_processors.h>)
  target_precompile_headers(vortane_plugin REUSE_FROM vortane_core)
  # This file asks JUCE for its X declarations before including it, which a header compiled in
  # advance cannot do.
  set_source_files_properties(source/ui/ViewVisibility.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endif()
# For the same reason it compiles on its own, outside the batches.
set_source_files_properties(source/ui/ViewVisibility.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The reverb's wide path raises the instruction set for its own functions, so it compiles on its own
# too; and without contracting products and sums into fused multiply-adds (which that instruction
# set has), so that it rounds as the plain path does and gives the same output bit for bit.
set_source_files_properties(source/fx/effects/ReverbWide.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
  COMPILE_OPTIONS -ffp-contract=off)

# The two products, each as VST3 and LV2. Only their entry point differs.
# The LV2 URIs name the plug-ins in every saved session: never change them.
set(VORTANE_FX_LV2_URI "urn:brackenfold:vortane")
set(VORTANE_MULTI_LV2_URI "urn:brackenfold:vortane-multiout")
set(VORTANE_COMMON_PLUGIN_ARGS
  COMPANY_NAME "Brackenfold"
  COMPANY_WEBSITE "${VORTANE_MAKER_URL}"
  PLUGIN_MANUFACTURER_CODE BRKF
  VERSION ${PROJECT_VERSION}
  FORMATS VST3 LV2
  NEEDS_MIDI_INPUT TRUE
  NEEDS_MIDI_OUTPUT FALSE
  IS_MIDI_EFFECT FALSE
  EDITOR_WANTS_KEYBOARD_FOCUS FALSE
  COPY_PLUGIN_AFTER_BUILD FALSE)

juce_add_plugin(VORTANE
  ${VORTANE_COMMON_PLUGIN_ARGS}
  PRODUCT_NAME "VORTANE"
  PLUGIN_NAME "VORTANE"
  PLUGIN_CODE VTNX
  LV2URI "${VORTANE_FX_LV2_URI}"
  IS_SYNTH FALSE
  VST3_CATEGORIES Fx)

juce_add_plugin(VORTANE_MultiOut
  ${VORTANE_COMMON_PLUGIN_ARGS}
  PRODUCT_NAME "VORTANE Instrument - MultiOut"
  PLUGIN_NAME "VORTANE Instrument - MultiOut"
  PLUGIN_CODE VTNM
  LV2URI "${VORTANE_MULTI_LV2_URI}"
  IS_SYNTH TRUE
  VST3_CATEGORIES Instrument Synth)

# Debian's JUCE names an LV2 plug-in by its product name unless the URI is already defined when
# the LV2 wrapper is compiled.
target_compile_definitions(VORTANE PUBLIC JucePlugin_LV2URI="${VORTANE_FX_LV2_URI}")
target_compile_definitions(VORTANE_MultiOut PUBLIC JucePlugin_LV2URI="${VORTANE_MULTI_LV2_URI}")

foreach(plugin VORTANE VORTANE_MultiOut)
  # The wrappers compiled from the patched plug-in client (cmake/VortaneJucePatches.cmake) include
  # their module's header by module path too: the copy comes first, so each header is read once.
  target_include_directories(${plugin}_VST3 BEFORE PRIVATE "${vortane_patched_modules}")
  target_include_directories(${plugin}_LV2 BEFORE PRIVATE "${vortane_patched_modules}")
  target_sources(${plugin} PRIVATE "${PROJECT_SOURCE_DIR}/source/PluginEntry.cpp")
  target_link_libraries(${plugin} PRIVATE vortane_plugin)
  set_target_properties(${plugin} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endforeach()
