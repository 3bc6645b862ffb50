#pragma once

// The preset operations the preset header calls. They belong to the StateManager's preset
// backend; until it exists, PresetActionsStandIn.cpp gives thin stand-ins with the same names and
// meaning (StateManager::name (...) -> PresetActions::name (state, ...)). Message thread only.

#include "state/StateManager.h"

struct PresetMetadata
{
    juce::String name, creator, description;
    juce::StringArray tags;
};

namespace PresetActions
{
juce::StringArray get_presets_in_folder (StateManager& state, const juce::String& folder);
bool load_previous_preset (StateManager& state);
bool load_next_preset (StateManager& state);
void load_init_preset (StateManager& state);
void load_preset (StateManager& state, const juce::String& folder, const juce::String& name);
juce::File get_user_preset_file (StateManager& state, const juce::String& name);
void save_preset (StateManager& state, const juce::String& name, const juce::String& creator,
                  const juce::String& description, const juce::StringArray& tags);
} // namespace PresetActions
