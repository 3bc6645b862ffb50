# Images and fonts compiled into the plug-in as JUCE binary data (header "BinaryData.h").
# The files are committed; resources/generate_artwork.py redraws the images.
set(VORTANE_RESOURCE_FILES
  resources/images/bg.png
  resources/images/button_strip.png
  resources/images/switch_strip.png
  resources/images/mute_strip.png
  resources/images/solo_strip.png
  resources/images/fxselect_strip.png
  resources/images/knob.png
  resources/images/tw_knob_strip.png
  resources/images/tw_knobGREEN_strip.png
  resources/images/led_ON.png
  resources/images/undoredo.png
  resources/images/hp-sym.png
  "resources/fonts/Menlo-Regular.ttf"
  "resources/fonts/Helvetica Light Regular.otf")

set(vortane_resource_paths)
foreach(file IN LISTS VORTANE_RESOURCE_FILES)
  list(APPEND vortane_resource_paths "${PROJECT_SOURCE_DIR}/${file}")
endforeach()

juce_add_binary_data(vortane_resources SOURCES ${vortane_resource_paths})
set_target_properties(vortane_resources PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# JUCE's generator only depends on its list of file names, so an edited image would
# otherwise leave the old bytes compiled in. Re-running configure rewrites that list,
# which makes the generator run again.
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${vortane_resource_paths})
