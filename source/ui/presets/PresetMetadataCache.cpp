/*
 * Serves preset metadata from a process-wide map keyed by full file path. A hit needs the same
 * modification time and size; otherwise the metadata is read through StateManager and the entry is
 * replaced. A preset without a file on disk goes straight to StateManager and is not stored.
 */
#include "PresetMetadataCache.h"

namespace
{
struct Entry
{
    juce::int64 modifiedMs = 0;
    juce::int64 sizeBytes = 0;
    PresetMetadata metadata;
};

// Bounded: a library far beyond this simply starts over.
constexpr size_t maxEntries = 8192;

std::map<juce::String, Entry>& entries()
{
    static std::map<juce::String, Entry> cache;
    return cache;
}
} // namespace

PresetMetadata PresetMetadataCache::read (const StateManager& state, const juce::String& folder, const juce::String& name)
{
    const auto file = state.get_preset_file (folder, name);
    if (! file.has_value() || ! file->existsAsFile())
        return state.read_preset_metadata (folder, name);

    // Taken before the read, so if the file is rewritten meanwhile the entry carries the older
    // values and the next comparison can notice it.
    const auto modifiedMs = file->getLastModificationTime().toMilliseconds();
    const auto sizeBytes = file->getSize();
    auto& cache = entries();
    const auto key = file->getFullPathName();
    if (const auto it = cache.find (key); it != cache.end() && it->second.modifiedMs == modifiedMs && it->second.sizeBytes == sizeBytes)
    {
        auto metadata = it->second.metadata;
        // The key is the path alone, so the copy gets the name asked for.
        metadata.name = name;
        return metadata;
    }

    auto metadata = state.read_preset_metadata (folder, name);
    if (cache.size() >= maxEntries)
        cache.clear();
    cache[key] = { modifiedMs, sizeBytes, metadata };
    return metadata;
}

void PresetMetadataCache::clear()
{
    entries().clear();
}

int PresetMetadataCache::size()
{
    return (int) entries().size();
}
