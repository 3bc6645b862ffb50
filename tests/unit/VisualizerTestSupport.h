#pragma once

#include "processor/PluginProcessor.h"
#include "ui/visualizer/TransientVisualizer.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace visualizer_test
{
// A processor whose visualizer feed and history the test fills by hand, as the audio thread would.
struct VisualizerFixture
{
    explicit VisualizerFixture (double sampleRateHz)
    {
        processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
        if (sampleRateHz > 0.0)
            processor->setRateAndBufferSizeDetails (sampleRateHz, 512);
    }

    ~VisualizerFixture()
    {
        visualizer.reset();
        processor.reset();
    }

    // manual: passes run on the test's thread, so every step is deterministic.
    TransientVisualizer& make (int width = 541, int height = 293,
                               TransientVisualizer::RenderMode mode = TransientVisualizer::RenderMode::manual)
    {
        visualizer = std::make_unique<TransientVisualizer> (processor->stateManager.get(), processor.get(), mode);
        visualizer->setSize (width, height);
        return *visualizer;
    }

    // Feeds count samples in frames the feed can hold, each frame taken in by an update.
    void feed (float value, int count, int hardEvery = 0, int softEvery = 0)
    {
        for (int done = 0; done < count;)
        {
            const auto chunk = std::min (count - done, 60000);
            push (value, chunk, hardEvery, softEvery);
            visualizer->update();
            done += chunk;
        }
    }

    void push (float value, int count, int hardEvery = 0, int softEvery = 0)
    {
        std::vector<float> samples ((size_t) count, value);
        std::vector<std::uint8_t> hard ((size_t) count, 0), soft ((size_t) count, 0);
        for (int i = 0; i < count; ++i)
        {
            hard[(size_t) i] = (hardEvery > 0 && i % hardEvery == 0) ? 1 : 0;
            soft[(size_t) i] = (softEvery > 0 && i % softEvery == 1) ? 1 : 0;
        }
        processor->visualizerFeed.push (samples.data(), hard.data(), soft.data(), count);
    }

    StateManager& state() { return *processor->stateManager; }

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<TransientVisualizer> visualizer;
};
} // namespace visualizer_test
