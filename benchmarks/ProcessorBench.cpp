// Real-time factor of processBlock: seconds of audio processed per second of CPU, reported as the
// counter "rtf". 1 means just real time; higher is better.
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "processor/dsp/VectorWidth.h"
#include "support/ParameterAccess.h"

#include <benchmark/benchmark.h>

using namespace ParamIndex;

namespace
{
enum class Load
{
    Defaults,
    WorstDetection, // every detection and monitor cut on Brickwall, every lane-EQ band on, 20 ms lookahead
    AllSends,       // nine sends on, both flows on
    Sidechain       // sidechain mode: two engines, six active slots
};

void setValue (PluginProcessor& p, int index, float value)
{
    testing_support::setPlainValue (p, index, value);
}

void configure (PluginProcessor& p, Load load, int mode)
{
    setValue (p, TD_DETECTION_MODE, (float) mode);
    if (load == Load::WorstDetection)
    {
        for (int t = 0; t < 2; ++t)
        {
            setValue (p, tdFilter (t, TdFilter::LOW_CUT_ON), 1.0f);
            setValue (p, tdFilter (t, TdFilter::HIGH_CUT_ON), 1.0f);
            setValue (p, tdFilter (t, TdFilter::LOW_CUT_SLOPE), 9.0f);
            setValue (p, tdFilter (t, TdFilter::HIGH_CUT_SLOPE), 9.0f);
            setValue (p, tdFilter (t, TdFilter::MONITOR), 1.0f);
        }
        setValue (p, TD_LOOKAHEAD, 20.0f);
        for (int lane = 0; lane < 3; ++lane)
        {
            setValue (p, ParamIndex::lane (lane, Lane::OUT_EQ_ENABLE), 1.0f);
            for (int band = 0; band < 8; ++band)
            {
                setValue (p, laneEqBand (lane, band, Lane::Band::ON), 1.0f);
                setValue (p, laneEqBand (lane, band, Lane::Band::SLOPE), 9.0f);
            }
        }
    }
    if (load == Load::AllSends || load == Load::Sidechain)
    {
        for (int lane = 0; lane < 3; ++lane)
            for (int s = 0; s < 3; ++s)
                setValue (p, laneSend (lane, s), 1.0f);
        setValue (p, FX_FLOW_AB, 1.0f);
        setValue (p, FX_FLOW_BC, 1.0f);
    }
    if (load == Load::Sidechain)
        setValue (p, GLOBAL_SC_MASTER, 1.0f);
}

void runProcessor (benchmark::State& state, double sampleRate, Load load, int mode)
{
    const int blockSize = (int) state.range (0);
    PluginProcessor processor (BuildVariant::Effect);
    configure (processor, load, mode);
    // As a host does: without the rate, getSampleRate() is 0 and the detection monitor's filters
    // would keep empty coefficients, leaving the worst case cheaper than it is.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Full-scale noise with bursts: keeps every detector path busy.
    const int length = (int) sampleRate;
    juce::AudioBuffer<float> source (2, length);
    juce::Random random (3);
    for (int i = 0; i < length; ++i)
    {
        const float burst = (i % (int) (sampleRate / 8)) < 400 ? 1.0f : 0.2f;
        for (int c = 0; c < 2; ++c)
            source.setSample (c, i, burst * (random.nextFloat() * 2.0f - 1.0f));
    }
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        if (position + blockSize > length)
            position = 0;
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, position, blockSize);
        position += blockSize;
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.counters["rtf"] = benchmark::Counter ((double) blockSize / sampleRate * (double) state.iterations(),
                                                benchmark::Counter::kIsRate);
}
} // namespace

static void BM_Process_Defaults_48k (benchmark::State& s) { runProcessor (s, 48000.0, Load::Defaults, 0); }
static void BM_Process_Defaults_192k (benchmark::State& s) { runProcessor (s, 192000.0, Load::Defaults, 0); }
static void BM_Process_WorstDetection_Percussive_48k (benchmark::State& s) { runProcessor (s, 48000.0, Load::WorstDetection, 0); }
static void BM_Process_WorstDetection_Sustained_48k (benchmark::State& s) { runProcessor (s, 48000.0, Load::WorstDetection, 1); }
static void BM_Process_WorstDetection_Adaptive_48k (benchmark::State& s) { runProcessor (s, 48000.0, Load::WorstDetection, 2); }
static void BM_Process_WorstDetection_Adaptive_192k (benchmark::State& s) { runProcessor (s, 192000.0, Load::WorstDetection, 2); }
// The worst case on each vector width of the filters (4 or 8 floats, as far as this processor has
// them), to see what a processor without AVX2 gets.
static void BM_Process_WorstDetection_Adaptive_48k_VectorFloats (benchmark::State& s)
{
    vortane::dsp::setVectorFloatsLimit ((int) s.range (1));
    runProcessor (s, 48000.0, Load::WorstDetection, 2);
    vortane::dsp::setVectorFloatsLimit (8);
}
static void BM_Process_AllSendsFlows_48k (benchmark::State& s) { runProcessor (s, 48000.0, Load::AllSends, 0); }
static void BM_Process_AllSendsFlows_192k (benchmark::State& s) { runProcessor (s, 192000.0, Load::AllSends, 0); }
static void BM_Process_Sidechain_48k (benchmark::State& s) { runProcessor (s, 48000.0, Load::Sidechain, 0); }
static void BM_Process_Sidechain_192k (benchmark::State& s) { runProcessor (s, 192000.0, Load::Sidechain, 0); }

BENCHMARK (BM_Process_Defaults_48k)->Arg (32)->Arg (512)->Arg (2048);
BENCHMARK (BM_Process_Defaults_192k)->Arg (512);
// A fixed count of blocks, for instruction counts and simulated branch misses under valgrind, which
// stay comparable between builds when wall-clock time on a shared machine does not.
BENCHMARK (BM_Process_Defaults_48k)->Name ("BM_Process_Defaults_48k_FixedCount")->Arg (512)->Iterations (400);
BENCHMARK (BM_Process_WorstDetection_Percussive_48k)->Arg (512);
BENCHMARK (BM_Process_WorstDetection_Sustained_48k)->Arg (512);
BENCHMARK (BM_Process_WorstDetection_Adaptive_48k)->Arg (32)->Arg (512)->Arg (2048);
BENCHMARK (BM_Process_WorstDetection_Adaptive_192k)->Arg (512);
BENCHMARK (BM_Process_WorstDetection_Adaptive_48k_VectorFloats)->Args ({ 512, 4 })->Args ({ 512, 8 });
BENCHMARK (BM_Process_AllSendsFlows_48k)->Arg (32)->Arg (512);
BENCHMARK (BM_Process_AllSendsFlows_192k)->Arg (32)->Arg (512);
BENCHMARK (BM_Process_Sidechain_48k)->Arg (32)->Arg (512);
BENCHMARK (BM_Process_Sidechain_192k)->Arg (32)->Arg (512);
