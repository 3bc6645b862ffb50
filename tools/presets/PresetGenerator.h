#pragma once

#include "PresetTable.h"

// Writes factory presets through the plug-in's own preset writer (StateManager::save_preset), so a
// factory file is exactly what a user's save of the same values writes. Needs JUCE's message
// manager (a juce::ScopedJuceInitialiser_GUI) on the calling thread.
namespace vortane::presets
{
// Writes `<libraryRoot>/Factory/<folder>/<name>.vortane` for one preset. `scratch` is a folder the
// writer may use for its User folder and settings.xml; nothing else is touched.
juce::Result writeFactoryPreset (const FactoryPreset& preset, const juce::File& libraryRoot, const juce::File& scratch);

// Replaces `<libraryRoot>/Factory` with the given presets.
juce::Result writeFactoryLibrary (const std::vector<FactoryPreset>& presets, const juce::File& libraryRoot);
} // namespace vortane::presets
