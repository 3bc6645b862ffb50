// Real-time factor of the bitcrush, overdrive, waveshaper, delay and flanger units at 48 kHz:
// the counter "realtime_factor" is seconds of stereo audio processed per second of wall time.
#include "fx/effects/BitcrushUnit.h"
#include "fx/effects/DelayUnit.h"
#include "fx/effects/FlangerUnit.h"
#include "fx/effects/OverdriveUnit.h"
#include "fx/effects/Waveshaper.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace
{
// Each benchmark sets up one effect with fixed settings and hands a per-frame lambda to a shared
// loop, which runs the same second of noise through it on every iteration. Units are built before
// the timed loop, so construction is not timed and their internal state carries over between
// iterations.
constexpr float benchSampleRateHz = 48000.0f;
// Must match benchSampleRateHz: the counter takes one pass over this many frames as exactly one
// second of audio.
constexpr int secondOfAudio = 48000;

struct StereoNoise
{
    std::vector<float> left, right;
};

// One second of full-scale stereo noise, made once outside the timed loops.
const StereoNoise& noiseSecond()
{
    static const StereoNoise noise = [] {
        StereoNoise n;
        // The fixed seed gives every effect and every run the same input, so their times can be
        // compared.
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        for (int i = 0; i < secondOfAudio; ++i)
        {
            n.left.push_back (dist (rng));
            n.right.push_back (dist (rng));
        }
        return n;
    }();
    return noise;
}

// processFrame takes one left and one right sample and must return a value with left and right
// members. Being a template parameter, the lambda can be inlined into the loop.
template <typename ProcessFrame>
void runSecondPerIteration (benchmark::State& state, ProcessFrame&& processFrame)
{
    const auto& left = noiseSecond().left;
    const auto& right = noiseSecond().right;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < secondOfAudio; ++i)
        {
            const auto out = processFrame (left[(size_t) i], right[(size_t) i]);
            // Summing both outputs makes each frame's result count, so the compiler cannot drop
            // the processing as unused.
            sum += out.left + out.right;
        }
        benchmark::DoNotOptimize (sum);
    }
    // kIsRate divides the iterations by the measured time: 100 iterations in 0.5 s give 200.
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Bitcrush (benchmark::State& state)
{
    vortane::fx::BitcrushUnit unit (benchSampleRateHz);
    const std::array<float, 4> group { 8000.0f, 8.0f, 50.0f, 70.0f };
    unit.updateParameters (group.data());
    runSecondPerIteration (state, [&] (float l, float r) { return unit.process (l, r); });
}

void BM_Overdrive (benchmark::State& state)
{
    vortane::fx::OverdriveUnit unit (benchSampleRateHz);
    unit.updateParameters (70.0f, 1000.0f, 50.0f, 80.0f);
    // This unit takes one channel per call, so the pair is assembled here with channel index 0 for
    // left and 1 for right.
    runSecondPerIteration (state, [&] (float l, float r) {
        return vortane::fx::StereoSample { unit.processSample (l, 0), unit.processSample (r, 1) };
    });
}

void BM_Waveshaper (benchmark::State& state)
{
    const std::array<float, 4> group { 50.0f, 40.0f, 1.0f, 80.0f };
    runSecondPerIteration (state, [&] (float l, float r) {
        return vortane::fx::StereoSample { vortane::fx::processWaveshaper (l, group.data()),
                                           vortane::fx::processWaveshaper (r, group.data()) };
    });
}

void BM_Delay (benchmark::State& state)
{
    vortane::fx::DelayUnit unit (benchSampleRateHz, 2000.0f);
    const std::array<float, 6> group { 60.0f, 0.0f, 250.0f, 3.0f, 50.0f, 50.0f };
    // The settings are passed with every frame, so whatever the unit does with them is timed too.
    runSecondPerIteration (state, [&] (float l, float r) { return unit.process (l, r, group.data(), true, 120.0); });
}

void BM_Flanger (benchmark::State& state)
{
    vortane::fx::FlangerUnit unit (benchSampleRateHz);
    const std::array<float, 6> group { 0.5f, 3.0f, 60.0f, 70.0f, 100.0f, 50.0f };
    runSecondPerIteration (state, [&] (float l, float r) { return unit.process (l, r, group.data(), false, 120.0); });
}
} // namespace

// The printed time is milliseconds per second of audio: 5 ms corresponds to a factor of 200.
BENCHMARK (BM_Bitcrush)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Overdrive)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Waveshaper)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Delay)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Flanger)->Unit (benchmark::kMillisecond);
