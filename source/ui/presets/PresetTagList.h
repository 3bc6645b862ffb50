#pragma once

#include <juce_core/juce_core.h>

// The 38 preset tags in their fixed order: the save dialog's chips, the browser's tag filter, and
// the order in which a preset's tags are written.
// Any thread: built once on first use and kept until exit.
const juce::StringArray& PresetTagList();
