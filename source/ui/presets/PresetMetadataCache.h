#pragma once

#include "state/StateManager.h"

#include <map>

// The browser's tag filter and INFO column read preset metadata over and over (every filter change
// re-reads every listed preset). This keeps what was read, per file, for as long as the file's
// modification time and size stay the same; a changed file is read again.
// Message thread only (one cache per process).
namespace PresetMetadataCache
{
// As StateManager::read_preset_metadata, from the cache when the file has not changed.
PresetMetadata read (const StateManager& state, const juce::String& folder, const juce::String& name);

// Forgets everything (tests and benchmarks).
void clear();
int size();
} // namespace PresetMetadataCache
