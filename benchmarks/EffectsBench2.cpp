// Grain, pitch and reverb units alone at 48 kHz in 512-sample blocks (the reverb on the path the
// processor takes and on its plain path), and the reverb beside juce::dsp::Reverb. The counter "rtf" is the real-time factor: seconds of audio per second of
// CPU (100 means 1 % of one core).

#include "fx/effects/GrainUnit.h"
#include "fx/effects/PitchUnit.h"
#include "fx/effects/ReverbUnit.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;

std::vector<float> benchNoise (std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v (benchBlock);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

void setRealTimeFactor (benchmark::State& state)
{
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * benchBlock / benchRate, benchmark::Counter::kIsRate);
}

void BM_GrainUnit (benchmark::State& state)
{
    vortane::fx::GrainUnit grain ((float) benchRate, 2000.0f);
    const std::array<float, 6> values { 50, 10, 7, 0, 2, 100 }; // defaults, fully wet
    const auto input = benchNoise (1);
    std::vector<float> left (benchBlock), right (benchBlock);
    for (auto _ : state)
    {
        for (int i = 0; i < benchBlock; ++i)
        {
            const auto frame = grain.process (input[(size_t) i], values.data(), false, 120.0);
            left[(size_t) i] = frame.left;
            right[(size_t) i] = frame.right;
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    setRealTimeFactor (state);
}

void BM_PitchUnit (benchmark::State& state)
{
    std::array<float, 7> cells { 12, 0, 0, 20, 0, 0, 100 }; // +12 st with detune: two oscillators
    vortane::fx::PitchUnit pitch (cells.data());
    pitch.prepare (benchRate, benchBlock, 2);
    const auto inL = benchNoise (2), inR = benchNoise (3);
    std::vector<float> left (benchBlock), right (benchBlock);
    for (auto _ : state)
    {
        left = inL;
        right = inR;
        float* ch[2] = { left.data(), right.data() };
        pitch.process (ch, benchBlock, true, nullptr, 0);
        benchmark::DoNotOptimize (left.data());
    }
    setRealTimeFactor (state);
}

// wide: whether the unit may take its wide path (it does by default where the processor has it).
void runReverbUnit (benchmark::State& state, bool wide)
{
    vortane::fx::ReverbUnit reverb ((float) benchRate);
    reverb.setWidePath (wide);
    state.SetLabel (wide && vortane::fx::ReverbUnit::wideAvailable() ? "wide path" : "plain path");
    // Defaults (size 50, decay 4000 ms, fully wet); range(0) = 1 selects size 100 (shimmer on).
    std::array<float, 7> values { 20, 1, 50, 4000, 50, 100, 100 };
    if (state.range (0) == 1)
        values[2] = 100.0f;
    const auto inL = benchNoise (4), inR = benchNoise (5);
    std::vector<float> left (benchBlock), right (benchBlock);
    for (auto _ : state)
    {
        left = inL;
        right = inR;
        reverb.process (left.data(), right.data(), left.data(), right.data(), benchBlock, values.data(), false, 120.0);
        benchmark::DoNotOptimize (left.data());
    }
    setRealTimeFactor (state);
}

void BM_ReverbUnit (benchmark::State& state) { runReverbUnit (state, true); }

// The same on the plain path, which machines without AVX-512 take.
void BM_ReverbUnitPlainPath (benchmark::State& state) { runReverbUnit (state, false); }

void BM_JuceDspReverb (benchmark::State& state)
{
    juce::dsp::Reverb reverb;
    reverb.prepare ({ benchRate, (juce::uint32) benchBlock, 2 });
    juce::dsp::Reverb::Parameters p;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    reverb.setParameters (p);
    const auto inL = benchNoise (4), inR = benchNoise (5);
    juce::AudioBuffer<float> buffer (2, benchBlock);
    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, inL.data(), benchBlock);
        buffer.copyFrom (1, 0, inR.data(), benchBlock);
        juce::dsp::AudioBlock<float> block (buffer);
        reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setRealTimeFactor (state);
}
} // namespace

BENCHMARK (BM_GrainUnit);
BENCHMARK (BM_PitchUnit);
BENCHMARK (BM_ReverbUnit)->Arg (0)->Arg (1);
BENCHMARK (BM_ReverbUnitPlainPath)->Arg (0)->Arg (1);
BENCHMARK (BM_JuceDspReverb);
