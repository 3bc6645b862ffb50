// Effect cost where it is paid: each of the nine effects alone in one slot of an FxEngine, and the
// whole processor in sidechain mode with six slots of one effect (the heaviest configurations).
// The counter "rtf" is the real-time factor: seconds of audio per second of CPU (100 = 1 % of one
// core). BM_ReverbVsJuce runs the reverb unit and juce::dsp::Reverb on the same blocks in turn and
// reports "juceRatio", the reverb's time over JUCE's.
#include "fx/FxEngine.h"
#include "fx/effects/ReverbUnit.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "support/ParameterAccess.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

using namespace ParamIndex;

namespace
{
constexpr int benchBlock = 512;

// Stereo test signal from an integer generator: noise bursts every 125 ms over a quieter floor,
// so that transient-driven effects (pitch, repeater) get their triggers.
void fillNoise (juce::AudioBuffer<float>& buffer, double sampleRate, std::uint32_t seed)
{
    std::uint32_t state = seed;
    const int period = (int) (sampleRate / 8);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float level = (i % period) < 400 ? 1.0f : 0.2f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            state = state * 1664525u + 1013904223u;
            buffer.setSample (c, i, level * ((float) (state >> 8) * 1.1920929e-07f - 1.0f));
        }
    }
}

void setRealTimeFactor (benchmark::State& state, double sampleRate, int blockSize)
{
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}

//==============================================================================
// One engine at 48 kHz, lane 1 sending to slot A only, slot A running effect range(0) with the
// table's defaults (fully wet).
void BM_EngineOneSlot (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const auto type = (int) state.range (0);
    state.SetLabel (ParameterDefinitions::PARAM_CHOICES[(size_t) slot (0, Slot::EFFECT)][type].toStdString());

    ParameterSnapshot snapshot;
    for (size_t i = 0; i < snapshot.size(); ++i)
        snapshot[i] = ParameterDefinitions::PARAM_DEFAULTS[i];
    for (int lane = 0; lane < 3; ++lane)
        for (int s = 0; s < 3; ++s)
            snapshot[(size_t) laneSend (lane, s)] = 0.0f;
    snapshot[(size_t) laneSend (0, 0)] = 1.0f;
    snapshot[FX_FLOW_AB] = snapshot[FX_FLOW_BC] = 0.0f;
    snapshot[(size_t) slot (0, Slot::EFFECT)] = (float) type;
    snapshot[(size_t) slot (0, Slot::DRYWET)] = 100.0f;

    vortane::fx::FxEngine engine ((float) rate, benchBlock, 2);
    const int length = (int) rate;
    juce::AudioBuffer<float> source (2, length);
    fillNoise (source, rate, 7u);
    std::vector<std::uint8_t> marks ((size_t) length);
    for (int i = 0; i < length; ++i)
        marks[(size_t) i] = (i % (length / 8)) < 400 ? 1 : 0;
    std::vector<float> silence (benchBlock, 0.0f), outL (benchBlock), outR (benchBlock);

    int position = 0;
    for (auto _ : state)
    {
        if (position + benchBlock > length)
            position = 0;
        engine.process ({ source.getReadPointer (0, position), source.getReadPointer (1, position) },
                        { silence.data(), silence.data() }, { silence.data(), silence.data() },
                        { outL.data(), outR.data() }, benchBlock, snapshot, 120.0, marks.data() + position,
                        benchBlock, 1);
        position += benchBlock;
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (outR.data());
    }
    setRealTimeFactor (state, rate, benchBlock);
}

//==============================================================================
void setValue (PluginProcessor& p, int index, float value)
{
    testing_support::setPlainValue (p, index, value);
}

enum class SixSlots
{
    ReverbShimmer, // size 75 % (shimmer on)
    Pitch,         // +12 st with 20 cents of stereo detune (two oscillators)
    GrainFastest   // synced to 1/64
};

// Sidechain mode with all nine sends and both flows on: the main and the sidechain engine each run
// three active slots of the same effect.
void runSixSlots (benchmark::State& state, double sampleRate, SixSlots load)
{
    PluginProcessor processor (BuildVariant::Effect);
    for (int lane = 0; lane < 3; ++lane)
        for (int s = 0; s < 3; ++s)
            setValue (processor, laneSend (lane, s), 1.0f);
    setValue (processor, FX_FLOW_AB, 1.0f);
    setValue (processor, FX_FLOW_BC, 1.0f);
    setValue (processor, GLOBAL_SC_MASTER, 1.0f);
    for (int s = 0; s < 3; ++s)
    {
        setValue (processor, slot (s, Slot::DRYWET), 100.0f);
        switch (load)
        {
            case SixSlots::ReverbShimmer:
                setValue (processor, slot (s, Slot::EFFECT), (float) FxType::Reverb);
                setValue (processor, slot (s, Slot::REVERB_SIZE), 75.0f);
                break;
            case SixSlots::Pitch:
                setValue (processor, slot (s, Slot::EFFECT), (float) FxType::Pitch);
                setValue (processor, slot (s, Slot::PITCH_FREQ_SHIFT), 12.0f);
                setValue (processor, slot (s, Slot::PITCH_STEREO_DETUNE), 20.0f);
                break;
            case SixSlots::GrainFastest:
                setValue (processor, slot (s, Slot::EFFECT), (float) FxType::Grain);
                setValue (processor, slot (s, Slot::SYNC), 1.0f);
                setValue (processor, slot (s, Slot::GRAIN_RATE_SYNC),
                          (float) ParameterDefinitions::PARAM_CHOICES[(size_t) slot (s, Slot::GRAIN_RATE_SYNC)].indexOf ("1/64"));
                break;
        }
    }
    processor.prepareToPlay (sampleRate, benchBlock);

    const int length = (int) sampleRate;
    juce::AudioBuffer<float> source (2, length);
    fillNoise (source, sampleRate, 3u);
    juce::AudioBuffer<float> block (2, benchBlock);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        if (position + benchBlock > length)
            position = 0;
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, position, benchBlock);
        position += benchBlock;
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    setRealTimeFactor (state, sampleRate, benchBlock);
}

void BM_SixReverbsShimmer_48k (benchmark::State& s) { runSixSlots (s, 48000.0, SixSlots::ReverbShimmer); }
void BM_SixReverbsShimmer_192k (benchmark::State& s) { runSixSlots (s, 192000.0, SixSlots::ReverbShimmer); }
void BM_SixPitch_48k (benchmark::State& s) { runSixSlots (s, 48000.0, SixSlots::Pitch); }
void BM_SixPitch_192k (benchmark::State& s) { runSixSlots (s, 192000.0, SixSlots::Pitch); }
void BM_SixGrainsFastest_48k (benchmark::State& s) { runSixSlots (s, 48000.0, SixSlots::GrainFastest); }
void BM_SixGrainsFastest_192k (benchmark::State& s) { runSixSlots (s, 192000.0, SixSlots::GrainFastest); }

//==============================================================================
// Same blocks through both reverbs, timed in turn so that machine load hits both alike.
void BM_ReverbVsJuce (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    vortane::fx::ReverbUnit reverb ((float) rate);
    const std::array<float, 7> values { 20, 1, 50, 4000, 50, 100, 100 }; // defaults, fully wet
    juce::dsp::Reverb juceReverb;
    juceReverb.prepare ({ rate, (juce::uint32) benchBlock, 2 });
    juce::dsp::Reverb::Parameters p;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    juceReverb.setParameters (p);

    juce::AudioBuffer<float> source (2, benchBlock), buffer (2, benchBlock);
    fillNoise (source, rate, 5u);
    using Clock = std::chrono::steady_clock;
    Clock::duration ours {}, theirs {};
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        const auto t0 = Clock::now();
        reverb.process (buffer.getReadPointer (0), buffer.getReadPointer (1), buffer.getWritePointer (0),
                        buffer.getWritePointer (1), benchBlock, values.data(), false, 120.0);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        const auto t2 = Clock::now();
        juceReverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ours += t1 - t0;
        theirs += t3 - t2;
    }
    state.counters["juceRatio"] = theirs.count() > 0 ? (double) ours.count() / (double) theirs.count() : 0.0;
    state.counters["rtf"] = ours.count() > 0 ? (double) state.iterations() * benchBlock / rate
                                                   / std::chrono::duration<double> (ours).count()
                                             : 0.0;
}
} // namespace

BENCHMARK (BM_EngineOneSlot)->DenseRange (0, 8);
BENCHMARK (BM_SixReverbsShimmer_48k);
BENCHMARK (BM_SixReverbsShimmer_192k);
BENCHMARK (BM_SixPitch_48k);
BENCHMARK (BM_SixPitch_192k);
BENCHMARK (BM_SixGrainsFastest_48k);
BENCHMARK (BM_SixGrainsFastest_192k);
BENCHMARK (BM_ReverbVsJuce);
