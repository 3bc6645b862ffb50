#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace testing_support
{
using BeforeBlock = std::function<void (int blockIndex, int start, juce::MidiBuffer& midi)>;
using BypassBlock = std::function<bool (int blockIndex)>;

// Runs a stereo input through a processor (ours or a hosted module) in blocks whose sizes repeat,
// as a host would, and returns every buffer channel it wrote. `before` may add MIDI or change
// parameters ahead of a block; `hostBypass` chooses the host's bypassed call for a block.
inline std::vector<std::vector<float>> runInBlocks (juce::AudioProcessor& processor, const std::vector<float>& left,
                                                    const std::vector<float>& right, const std::vector<int>& blockSizes,
                                                    const BeforeBlock& before = {}, const BypassBlock& hostBypass = {})
{
    const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    const int total = (int) left.size();
    std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> ((size_t) total, 0.0f));
    const int largest = std::max (1, *std::max_element (blockSizes.begin(), blockSizes.end()));
    juce::AudioBuffer<float> buffer (channels, largest);
    juce::MidiBuffer midi;
    int start = 0;
    for (int blockIndex = 0; start < total; ++blockIndex)
    {
        const int size = std::min (blockSizes[(size_t) blockIndex % blockSizes.size()], total - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, size);
        view.clear();
        std::copy (left.begin() + start, left.begin() + start + size, view.getWritePointer (0));
        if (channels > 1)
            std::copy (right.begin() + start, right.begin() + start + size, view.getWritePointer (1));
        midi.clear();
        if (before)
            before (blockIndex, start, midi);
        if (hostBypass && hostBypass (blockIndex))
            processor.processBlockBypassed (view, midi);
        else
            processor.processBlock (view, midi);
        for (int c = 0; c < channels; ++c)
            std::copy (view.getReadPointer (c), view.getReadPointer (c) + size, out[(size_t) c].begin() + start);
        start += size;
    }
    return out;
}
} // namespace testing_support
