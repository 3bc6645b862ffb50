// Host-condition sweep over the bitcrush, overdrive, waveshaper, delay and flanger units: silence,
// noise and non-finite input at every supported sample rate.
#include "fx/effects/BitcrushUnit.h"
#include "fx/effects/DelayUnit.h"
#include "fx/effects/FlangerUnit.h"
#include "fx/effects/OverdriveUnit.h"
#include "fx/effects/Waveshaper.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>

using namespace vortane::fx;

namespace
{
using StereoProcessor = std::function<StereoSample (float, float)>;

// Runs single effect units sample by sample, without the engine, and compares their output with
// exact zeros or with a second unit. The factory functions hide the differing unit interfaces
// behind one stereo callable, and the effects table pairs each callable with fixed settings and a
// tail length. A test parameter is an index into that table plus a sample rate. Each test calls
// make for a fresh unit and feeds it in phases, so state left by one phase reaches the next.
struct EffectSetup
{
    const char* name;
    std::function<StereoProcessor (float sampleRateHz)> make;
    double tailSeconds; // longest time a sound can linger after the input stops
};

// The closure shares ownership of the unit, which keeps it alive after the return and lets
// std::function copy the callable. Such copies drive the same unit, not separate ones.
StereoProcessor makeBitcrush (float sampleRateHz, std::array<float, 4> group)
{
    auto unit = std::make_shared<BitcrushUnit> (sampleRateHz);
    unit->updateParameters (group.data());
    return [unit] (float l, float r) { return unit->process (l, r); };
}

StereoProcessor makeOverdrive (float sampleRateHz, float drive, float freqHz, float tone, float dryWet)
{
    auto unit = std::make_shared<OverdriveUnit> (sampleRateHz);
    unit->updateParameters (drive, freqHz, tone, dryWet);
    return [unit] (float l, float r) { return StereoSample { unit->processSample (l, 0), unit->processSample (r, 1) }; };
}

// The closure holds only the settings and no unit, so it carries nothing from one sample to the
// next, which fits the tail of 0 s in the table.
StereoProcessor makeWaveshaper (std::array<float, 4> group)
{
    return [group] (float l, float r) { return StereoSample { processWaveshaper (l, group.data()), processWaveshaper (r, group.data()) }; };
}

// Unlike the bitcrush and overdrive, the settings go in with every call, so the closure keeps its
// own copy of the array.
StereoProcessor makeDelay (float sampleRateHz, std::array<float, 6> group, bool sync)
{
    auto unit = std::make_shared<DelayUnit> (sampleRateHz, 2000.0f);
    return [unit, group, sync] (float l, float r) { return unit->process (l, r, group.data(), sync, 133.0); };
}

StereoProcessor makeFlanger (float sampleRateHz, std::array<float, 6> group, bool sync)
{
    auto unit = std::make_shared<FlangerUnit> (sampleRateHz);
    return [unit, group, sync] (float l, float r) { return unit->process (l, r, group.data(), sync, 133.0); };
}

// The tail lengths leave a margin: 4 s at 5 ms per pass is 800 passes, nearly twice the 425
// needed. The array size must match the rows, since a missing row would leave a null name and an
// empty make.
const std::array<EffectSetup, 10> effects { {
    { "Bitcrush", [] (float sr) { return makeBitcrush (sr, { 5000.0f, 8.0f, 50.0f, 70.0f }); }, 0.2 },
    { "BitcrushOneBitSlow", [] (float sr) { return makeBitcrush (sr, { 20.0f, 1.0f, 100.0f, 100.0f }); }, 0.2 },
    { "Overdrive", [] (float sr) { return makeOverdrive (sr, 70.0f, 500.0f, 60.0f, 80.0f); }, 0.5 },
    { "OverdriveFullDrive", [] (float sr) { return makeOverdrive (sr, 100.0f, 20.0f, 0.0f, 100.0f); }, 1.0 },
    { "Waveshaper", [] (float) { return makeWaveshaper ({ 60.0f, 40.0f, 0.5f, 90.0f }); }, 0.0 },
    { "WaveshaperFullFold", [] (float) { return makeWaveshaper ({ 100.0f, 100.0f, 1.0f, 100.0f }); }, 0.0 },
    // "1/32" at 133 bpm: 56 ms, echoes fall by about 0.58 per pass.
    { "DelaySynced", [] (float sr) { return makeDelay (sr, { 60.0f, 0.0f, 20.0f, 9.0f, 50.0f, 60.0f }, true); }, 5.0 },
    // 5 ms at feedback 0.95: about 0.92 per pass, 425 passes to fall below 1e-15.
    { "DelayFullFeedback", [] (float sr) { return makeDelay (sr, { 100.0f, 0.0f, 5.0f, 0.0f, 100.0f, 100.0f }, false); }, 4.0 },
    { "Flanger", [] (float sr) { return makeFlanger (sr, { 1.0f, 0.0f, 60.0f, 70.0f, 60.0f, 60.0f }, false); }, 2.0 },
    { "FlangerFullFeedbackSynced", [] (float sr) { return makeFlanger (sr, { 0.5f, 12.0f, 100.0f, 100.0f, 100.0f, 100.0f }, true); }, 4.0 },
} };

class EffectUnderHostConditions : public ::testing::TestWithParam<std::tuple<size_t, float>>
{
protected:
    const EffectSetup& effect() const { return effects[std::get<0> (GetParam())]; }
    float sampleRateHz() const { return std::get<1> (GetParam()); }
    int samples (double seconds) const { return (int) (seconds * sampleRateHz()); }
};

// Silence in gives exact silence out from the start; full-scale noise gives finite output without
// subnormals; once the tail has passed, silence in gives exact silence out again.
TEST_P (EffectUnderHostConditions, SilenceNoiseSilence)
{
    auto process = effect().make (sampleRateHz());
    for (int i = 0; i < samples (0.05); ++i)
    {
        const auto out = process (0.0f, 0.0f);
        // The comparison is exact, so even a tiny offset fails, though -0 counts as equal to 0.
        ASSERT_EQ (out.left, 0.0f) << "sample " << i;
        ASSERT_EQ (out.right, 0.0f) << "sample " << i;
    }

    std::mt19937 rng (21);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < samples (1.0); ++i)
    {
        const auto out = process (noise (rng), noise (rng));
        ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right)) << "sample " << i;
        ASSERT_NE (std::fpclassify (out.left), FP_SUBNORMAL) << "sample " << i;
        ASSERT_NE (std::fpclassify (out.right), FP_SUBNORMAL) << "sample " << i;
    }

    // Output may still be non-zero here, but a decay must reach zero without giving subnormal
    // values. A tail of 0 s skips this loop, so the waveshaper must give zero from the first
    // silent sample.
    for (int i = 0; i < samples (effect().tailSeconds); ++i)
    {
        const auto out = process (0.0f, 0.0f);
        ASSERT_NE (std::fpclassify (out.left), FP_SUBNORMAL) << "tail sample " << i;
        ASSERT_NE (std::fpclassify (out.right), FP_SUBNORMAL) << "tail sample " << i;
    }
    for (int i = 0; i < samples (0.5); ++i)
    {
        const auto out = process (0.0f, 0.0f);
        ASSERT_EQ (out.left, 0.0f) << "sample " << i << " after the tail";
        ASSERT_EQ (out.right, 0.0f) << "sample " << i << " after the tail";
    }
}

// A non-finite input sample counts as 0: a unit fed NaN and infinities in bursts (both channels
// or one) gives, sample for sample, the same output as a unit fed zeros there, so nothing is
// poisoned and normal input afterwards gives normal output.
TEST_P (EffectUnderHostConditions, NonFiniteInputCountsAsZero)
{
    // Two make calls give two units with separate state; with a shared one, the bad samples could
    // affect the reference too.
    auto hit = effect().make (sampleRateHz());
    auto clean = effect().make (sampleRateHz());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::array<float, 4> bad { nan, inf, -inf, -nan };

    std::mt19937 rng (8);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const int length = samples (0.5);
    for (int i = 0; i < length; ++i)
    {
        float l = 0.8f * noise (rng), r = 0.8f * noise (rng);
        float cleanL = l, cleanR = r;
        // In each cycle of 512 samples, 64 to 127 are bad on both channels, 256 to 319 on the left
        // and 384 to 447 on the right. Bursts stop halfway, so the second half shows whether any
        // leftover state still changes the output.
        const int burst = (i / 64) % 8; // bursts of 64 samples in three kinds
        if (i < length / 2 && burst == 1)
        {
            l = r = bad[(size_t) (i % 4)];
            cleanL = cleanR = 0.0f;
        }
        else if (i < length / 2 && burst == 4)
        {
            l = bad[(size_t) (i % 4)];
            cleanL = 0.0f;
        }
        else if (i < length / 2 && burst == 6)
        {
            r = bad[(size_t) (i % 4)];
            cleanR = 0.0f;
        }
        const auto a = hit (l, r);
        const auto b = clean (cleanL, cleanR);
        // Needed besides the comparisons below, which two equal infinities would pass.
        ASSERT_TRUE (std::isfinite (a.left) && std::isfinite (a.right)) << "sample " << i;
        ASSERT_EQ (a.left, b.left) << "sample " << i;
        ASSERT_EQ (a.right, b.right) << "sample " << i;
    }
}

// The range follows the table size, so a new row is swept at all five rates without a change here.
// Ten rows give 50 parameter sets per test.
INSTANTIATE_TEST_SUITE_P (AllUnitsAllRates,
                          EffectUnderHostConditions,
                          ::testing::Combine (::testing::Range<size_t> (0, effects.size()),
                                              ::testing::Values (44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f)),
                          [] (const auto& info) {
                              // The cast matters: std::to_string on the float would give
                              // 44100.000000, and a dot is not allowed in a test name.
                              return std::string (effects[std::get<0> (info.param)].name) + "At"
                                     + std::to_string ((int) std::get<1> (info.param)) + "Hz";
                          });
} // namespace
