// Cost of opening the first editor of a process: construction of the processor's editor with a
// cold knob strip and frame cache (the last processor of the previous iteration released them),
// and the resident memory the open editor adds.

#include "processor/PluginProcessor.h"
#include "ui/KnobFrames.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <fstream>
#include <memory>
#include <unistd.h>

namespace
{
double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long totalPages = 0, residentPages = 0;
    statm >> totalPages >> residentPages;
    return (double) residentPages * (double) ::sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void ensureJuce()
{
    static juce::ScopedJuceInitialiser_GUI juceInit;
}

void BM_EditorOpenFirstInProcess (benchmark::State& state)
{
    ensureJuce();
    double extraMegabytes = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
        const auto before = residentMegabytes();
        state.ResumeTiming();

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        benchmark::DoNotOptimize (editor.get());

        state.PauseTiming();
        extraMegabytes = residentMegabytes() - before;
        editor.reset();
        processor.reset(); // the last processor releases strips, cache and prerender thread
        state.ResumeTiming();
    }
    state.counters["extraResidentMB"] = extraMegabytes;
}
BENCHMARK (BM_EditorOpenFirstInProcess)->Unit (benchmark::kMillisecond)->Iterations (5);

void BM_EditorOpenWithWarmCache (benchmark::State& state)
{
    ensureJuce();
    auto keeper = std::make_unique<PluginProcessor> (BuildVariant::Effect); // keeps the shared cache alive
    std::unique_ptr<juce::AudioProcessorEditor> first (keeper->createEditor());
    auto processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        benchmark::DoNotOptimize (editor.get());
    }
    first.reset();
    processor.reset();
    keeper.reset();
}
BENCHMARK (BM_EditorOpenWithWarmCache)->Unit (benchmark::kMillisecond);
} // namespace
