// Real-time factor of every factory preset on its folder's reference material: the processor with
// the preset's values, processing the material in 512-sample blocks at 48 kHz. The counter "rtf" is
// seconds of audio per second of CPU. One benchmark per preset, named BM_Preset/<folder>/<name>.
#include "parameters/ParameterDefinitions.h"
#include "presets/PresetTable.h"
#include "processor/PluginProcessor.h"
#include "reference/PresetIntents.h"
#include "support/ParameterAccess.h"

#include <benchmark/benchmark.h>

namespace
{
using vortane::presets::FactoryPreset;
namespace ref = vortane::reference;

void renderPreset (benchmark::State& state, const FactoryPreset& preset)
{
    constexpr int blockSize = 512;
    const auto material = ref::makeMaterial (ref::materialForFolder (preset.folder));
    PluginProcessor processor (BuildVariant::Effect);
    for (const auto& setting : preset.values)
        testing_support::setPlainValue (processor, setting.index, setting.value);
    processor.setRateAndBufferSizeDetails (ref::sampleRate, blockSize);
    processor.prepareToPlay (ref::sampleRate, blockSize);

    const int length = (int) material.left.size();
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        if (position + blockSize > length)
            position = 0;
        block.copyFrom (0, 0, material.left.data() + position, blockSize);
        block.copyFrom (1, 0, material.right.data() + position, blockSize);
        position += blockSize;
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.counters["rtf"] = benchmark::Counter ((double) blockSize / ref::sampleRate * (double) state.iterations(),
                                                benchmark::Counter::kIsRate);
}

// The tables are read when the program starts, so every preset is a benchmark of its own.
const bool registered = [] {
    static const auto tables = vortane::presets::readTables (juce::File (VORTANE_PRESET_TABLES_DIR));
    for (const auto& preset : tables.presets)
        benchmark::RegisterBenchmark (("BM_Preset/" + preset.folder + "/" + preset.name).toRawUTF8(),
                                      [&preset] (benchmark::State& state) { renderPreset (state, preset); })
            ->Unit (benchmark::kMicrosecond);
    return true;
}();
} // namespace
