# JUCE's modules are compiled once into one static library that everything else links.
add_library(vortane_juce STATIC)
target_link_libraries(vortane_juce
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
    juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_processors
    juce::juce_audio_formats juce::juce_dsp
  PUBLIC
    juce::juce_recommended_config_flags juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(vortane_juce
  PUBLIC
    JUCE_WEB_BROWSER=0 JUCE_USE_CURL=1 JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
    JUCE_VST3_CAN_REPLACE_VST2=0 JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0
    JUCE_PLUGINHOST_VST3=1 JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_MP3AUDIOFORMAT=0
  INTERFACE $<TARGET_PROPERTY:vortane_juce,COMPILE_DEFINITIONS>)
target_include_directories(vortane_juce INTERFACE $<TARGET_PROPERTY:vortane_juce,INCLUDE_DIRECTORIES>)
set_target_properties(vortane_juce PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# Debian's JUCE uses the system codecs.
target_link_libraries(vortane_juce PUBLIC freetype png16 jpeg vorbisfile vorbisenc vorbis ogg FLAC z dl pthread)

# Checking builds: the sanitizers instrument JUCE, our libraries and the tests alike, so a fault is
# reported where it happens even when it happens inside JUCE on our behalf. Used only by
# scripts/test-sanitizers.sh; products of such a build are never shipped.
set(VORTANE_SANITIZE "" CACHE STRING "Sanitizers for a checking build: empty, address,undefined or thread")
set_property(CACHE VORTANE_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")
if(VORTANE_SANITIZE)
  if(NOT VORTANE_SANITIZE MATCHES "^(address,undefined|thread)$")
    message(FATAL_ERROR "VORTANE_SANITIZE must be empty, address,undefined or thread (got ${VORTANE_SANITIZE})")
  endif()
  # -g1 (line tables only) keeps the reports readable at little build cost.
  set(vortane_sanitize_flags
    -fsanitize=${VORTANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all -g1)
  target_compile_options(vortane_juce PUBLIC ${vortane_sanitize_flags})
  target_link_options(vortane_juce PUBLIC ${vortane_sanitize_flags})
endif()

# Fuzzing (clang only, with address,undefined): the same checking build also instruments everything
# for libFuzzer's coverage, and tests/fuzz adds one fuzz executable per target. Its unit tests run
# on the same instrumented libraries, so one JUCE build serves both.
option(VORTANE_FUZZ "Build the libFuzzer targets (clang, VORTANE_SANITIZE=address,undefined)" OFF)
if(VORTANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT VORTANE_SANITIZE STREQUAL "address,undefined")
    message(FATAL_ERROR "VORTANE_FUZZ needs clang and VORTANE_SANITIZE=address,undefined")
  endif()
  target_compile_options(vortane_juce PUBLIC -fsanitize=fuzzer-no-link)
endif()
