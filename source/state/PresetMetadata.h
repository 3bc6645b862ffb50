#pragma once

#include <juce_core/juce_core.h>

// What the save dialog writes into a preset's METADATA element, and what reading it gives back.
// A plain record, copied by value.
struct PresetMetadata
{
    juce::String name;
    juce::String creator;
    juce::String description;
    juce::StringArray tags;
};
