#include "fx/effects/DelayUnit.h"
#include "fx/FxMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

using vortane::fx::DelayUnit;
using vortane::fx::StereoSample;

namespace
{
constexpr float maxDelayMs = 2000.0f;

// FEEDBACK %, DIFF, TIME ms, TIME_SYNC index, WIDTH %, dry/wet %.
std::array<float, 6> delayGroup (float feedbackPercent, float timeMs, float syncIndex, float widthPercent, float dryWetPercent)
{
    return { feedbackPercent, 0.0f, timeMs, syncIndex, widthPercent, dryWetPercent };
}

// Runs silence long enough for the 8 ms smoothers to land on their targets.
void settle (DelayUnit& unit, const std::array<float, 6>& group, bool sync, double bpm, float sampleRateHz)
{
    for (int i = 0; i < (int) (0.2f * sampleRateHz); ++i)
        unit.process (0.0f, 0.0f, group.data(), sync, bpm);
}

struct EchoCase
{
    const char* name;
    float sampleRateHz;
    bool sync;
    float syncIndex;
    double bpm;
    float timeMs;
    int expectedSamples;
};
void PrintTo (const EchoCase& c, std::ostream* os) { *os << c.name; }

class DelayEchoPosition : public ::testing::TestWithParam<EchoCase>
{
};

// An impulse comes back after the delay time in samples: synced 240000 / (bpm k) ms, free TIME ms,
// both held at the 2000 ms line (96000 samples at 48 kHz, of which 95998 are readable).
TEST_P (DelayEchoPosition, EchoArrivesAtTheDelayTime)
{
    const auto c = GetParam();
    DelayUnit unit (c.sampleRateHz, maxDelayMs);
    const auto group = delayGroup (0.0f, c.timeMs, c.syncIndex, 0.0f, 100.0f);
    settle (unit, group, c.sync, c.bpm, c.sampleRateHz);

    unit.process (1.0f, 1.0f, group.data(), c.sync, c.bpm);
    int peakAt = -1;
    float peak = 0.0f;
    for (int i = 1; i <= c.expectedSamples + 50; ++i)
    {
        const auto out = unit.process (0.0f, 0.0f, group.data(), c.sync, c.bpm);
        ASSERT_EQ (out.left, out.right);
        if (std::abs (out.left) > peak)
        {
            peak = std::abs (out.left);
            peakAt = i;
        }
    }
    EXPECT_EQ (peakAt, c.expectedSamples);
    EXPECT_GT (peak, 0.5f * 0.754f); // at least half of sqrt(0.98) * tanh~(1)
}

INSTANTIATE_TEST_SUITE_P (
    Table,
    DelayEchoPosition,
    ::testing::Values (EchoCase { "Quarter120At48k", 48000.0f, true, 3.0f, 120.0, 0.0f, 24000 },
                       EchoCase { "Eighth90At48k", 48000.0f, true, 5.0f, 90.0, 0.0f, 16000 },
                       EchoCase { "ThirtySecond140At96k", 96000.0f, true, 9.0f, 140.0, 0.0f, 5143 }, // 5142.86
                       EchoCase { "Third100At192k", 192000.0f, true, 2.0f, 100.0, 0.0f, 153600 },
                       EchoCase { "Sixteenth100At44k", 44100.0f, true, 7.6f, 100.0, 0.0f, 6615 }, // index 7 ("1/16"): 150 ms
                       EchoCase { "WholeAt120Clamped", 48000.0f, true, 0.0f, 120.0, 0.0f, 95998 },
                       EchoCase { "WholeAt60Clamped", 48000.0f, true, 0.0f, 60.0, 0.0f, 95998 },
                       EchoCase { "IndexTooHighIsWhole", 48000.0f, true, 12.0f, 240.0, 0.0f, 48000 },
                       EchoCase { "NegativeIndexIsWhole", 48000.0f, true, -2.0f, 480.0, 0.0f, 24000 },
                       EchoCase { "Free200msAt48k", 48000.0f, false, 3.0f, 120.0, 200.0f, 9600 },
                       EchoCase { "Free1000msAt44k", 44100.0f, false, 3.0f, 120.0, 1000.0f, 44100 },
                       EchoCase { "FreeShortestIsOneSample", 48000.0f, false, 3.0f, 120.0, 0.0f, 1 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Echo heights at 48 kHz, 100 ms (4800 samples), impulse 0.5, dry/wet 50 (gains sqrt 0.5):
// the dry impulse 0.353553, the first echo sqrt(0.5) tanh~(0.5) = 0.326783, and the second echo
// from the damped feedback: sqrt(0.5) tanh~(0.5 * 0.46214 * (1 - 0.350920)) = 0.105013, followed
// by the damping filter's decay, 0.036613 one sample later.
TEST (Delay, EchoHeights)
{
    DelayUnit unit (48000.0f, maxDelayMs);
    const auto group = delayGroup (50.0f, 100.0f, 3.0f, 0.0f, 50.0f);
    settle (unit, group, false, 120.0, 48000.0f);

    std::vector<float> out;
    out.push_back (unit.process (0.5f, 0.5f, group.data(), false, 120.0).left);
    for (int i = 1; i <= 9700; ++i)
        out.push_back (unit.process (0.0f, 0.0f, group.data(), false, 120.0).left);

    EXPECT_NEAR (out[0], 0.353553f, 1.0e-6f);
    EXPECT_NEAR (out[4800], 0.326783f, 1.0e-5f);
    EXPECT_NEAR (out[4801], 0.0f, 1.0e-5f);
    EXPECT_NEAR (out[9600], 0.105013f, 1.0e-5f);
    EXPECT_NEAR (out[9601], 0.036613f, 1.0e-5f);
    for (int i = 1; i < 4800; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << "sample " << i;
}

// FEEDBACK 100 is used as 0.95 and every write saturates, so successive echoes never grow, mono or
// ping-pong, and the output of a full-scale input stays within sqrt(0.02) + sqrt(0.98) = 1.1314.
TEST (Delay, FullFeedbackNeverGrows)
{
    for (float width : { 0.0f, 100.0f })
    {
        DelayUnit unit (48000.0f, maxDelayMs);
        const auto group = delayGroup (100.0f, 10.0f, 3.0f, width, 100.0f);
        settle (unit, group, false, 120.0, 48000.0f);
        constexpr int period = 480;
        std::vector<float> peaks;
        float peak = 0.0f;
        for (int i = 0; i < period * 400; ++i)
        {
            const auto out = unit.process (i == 0 ? 1.0f : 0.0f, 0.0f, group.data(), false, 120.0);
            // Echo k lands at k * 480 samples; its window is centred on it.
            peak = std::max ({ peak, std::abs (out.left), std::abs (out.right) });
            if ((i + period / 2) % period == 0)
            {
                peaks.push_back (peak);
                peak = 0.0f;
            }
        }
        ASSERT_GT (peaks.size(), 10u);
        for (size_t k = 2; k < peaks.size(); ++k)
            ASSERT_LE (peaks[k], peaks[k - 1] * 1.0001f) << "echo " << k << " width " << width;
        EXPECT_LT (peaks.back(), 1.0e-3f * peaks[1]) << "width " << width;

        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        float maxOut = 0.0f;
        for (int i = 0; i < 96000; ++i)
        {
            const auto out = unit.process (noise (rng), noise (rng), group.data(), false, 120.0);
            maxOut = std::max ({ maxOut, std::abs (out.left), std::abs (out.right) });
        }
        EXPECT_LE (maxOut, 1.1314f) << "width " << width;
    }
}

// Dry/wet 0 lands exactly on the dry path once the mix has settled: the output is the input bit
// for bit, whatever is circulating in the lines.
TEST (Delay, DryWetZeroIsExactlyDry)
{
    DelayUnit unit (48000.0f, maxDelayMs);
    const auto group = delayGroup (80.0f, 30.0f, 3.0f, 40.0f, 0.0f);
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < 9600; ++i)
        unit.process (noise (rng), noise (rng), group.data(), false, 120.0);
    for (int i = 0; i < 48000; ++i)
    {
        const float l = noise (rng), r = noise (rng);
        const auto out = unit.process (l, r, group.data(), false, 120.0);
        ASSERT_EQ (out.left, l) << "sample " << i;
        ASSERT_EQ (out.right, r) << "sample " << i;
    }
}

// Dry/wet 100 ends exactly on the designed gains: wet sqrt(0.98), dry sqrt(0.02) = 0.141421,
// also after coming from another setting.
TEST (Delay, DryWetFullEndsOnTheDesignedGains)
{
    DelayUnit unit (48000.0f, maxDelayMs);
    auto group = delayGroup (0.0f, 50.0f, 3.0f, 0.0f, 30.0f);
    settle (unit, group, false, 120.0, 48000.0f);
    group = delayGroup (0.0f, 50.0f, 3.0f, 0.0f, 100.0f);
    settle (unit, group, false, 120.0, 48000.0f);

    EXPECT_NEAR (unit.process (1.0f, -1.0f, group.data(), false, 120.0).left, 0.1414214f, 1.0e-6f);
    for (int i = 1; i < 2400; ++i)
        unit.process (0.0f, 0.0f, group.data(), false, 120.0);
    const auto echo = unit.process (0.0f, 0.0f, group.data(), false, 120.0); // 50 ms = 2400 samples
    EXPECT_NEAR (echo.left, 0.989949f * 0.761695f, 1.0e-5f);
    EXPECT_NEAR (echo.right, -0.989949f * 0.761695f, 1.0e-5f);
}

// DIFF belongs to the group but has no effect at any value.
TEST (Delay, DiffHasNoEffect)
{
    DelayUnit a (48000.0f, maxDelayMs), b (48000.0f, maxDelayMs);
    auto groupA = delayGroup (70.0f, 120.0f, 3.0f, 30.0f, 60.0f);
    auto groupB = groupA;
    groupB[DelayUnit::diffOffset] = 100.0f;
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < 24000; ++i)
    {
        const float l = noise (rng), r = noise (rng);
        const auto outA = a.process (l, r, groupA.data(), false, 120.0);
        const auto outB = b.process (l, r, groupB.data(), false, 120.0);
        ASSERT_EQ (outA.left, outB.left);
        ASSERT_EQ (outA.right, outB.right);
    }
}

// After reset the history is gone: an echo written before the reset never comes back.
TEST (Delay, ResetForgetsTheHistory)
{
    DelayUnit unit (48000.0f, maxDelayMs);
    const auto group = delayGroup (50.0f, 10.0f, 3.0f, 0.0f, 100.0f);
    settle (unit, group, false, 120.0, 48000.0f);
    unit.process (1.0f, 1.0f, group.data(), false, 120.0);
    unit.reset();
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (unit.process (0.0f, 0.0f, group.data(), false, 120.0).left, 0.0f) << "sample " << i;
}
} // namespace

// A move of the delay time by more than 5 ms crossfades over 40 ms (1920 samples at 48 kHz) from
// the old read position to the new one with cos/sin gains; moves made during a crossfade wait for
// its end. On a constant input both reads return the same stored value T = tanh~(0.5), so the wet
// part follows T x (cos theta + sin theta), theta = k / 1920 x pi / 2, a bump to sqrt 2 x T halfway.
// A move of 5 ms or less glides without a crossfade: the output stays flat.
TEST (Delay, LargeTimeMovesCrossfadeSmallOnesGlide)
{
    constexpr float sampleRateHz = 48000.0f;
    constexpr int crossfadeLength = 1920;
    DelayUnit unit (sampleRateHz, maxDelayMs);
    const float stored = vortane::fx::fastTanh (0.5f);
    const float wetGain = std::sqrt (0.98f), dryGain = std::sqrt (0.02f);
    const auto expected = [&] (float fadeGain) { return 0.5f * dryGain + wetGain * stored * fadeGain; };

    auto group = delayGroup (0.0f, 100.0f, 0.0f, 0.0f, 100.0f);
    for (int i = 0; i < (int) sampleRateHz; ++i) // fills every read position used below
        unit.process (0.5f, 0.5f, group.data(), false, 120.0);
    ASSERT_NEAR (unit.process (0.5f, 0.5f, group.data(), false, 120.0).left, expected (1.0f), 1.0e-6f);

    group = delayGroup (0.0f, 105.0f, 0.0f, 0.0f, 100.0f); // 5 ms: glide
    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR (unit.process (0.5f, 0.5f, group.data(), false, 120.0).left, expected (1.0f), 1.0e-6f) << i;

    group = delayGroup (0.0f, 200.0f, 0.0f, 0.0f, 100.0f); // 95 ms: crossfade
    for (int k = 0; k < crossfadeLength; ++k)
    {
        if (k == 500)
            group = delayGroup (0.0f, 400.0f, 0.0f, 0.0f, 100.0f); // waits for the running crossfade
        const float theta = (float) k / (float) crossfadeLength * 1.5707964f;
        const auto out = unit.process (0.5f, 0.5f, group.data(), false, 120.0);
        ASSERT_NEAR (out.left, expected (std::cos (theta) + std::sin (theta)), 1.0e-6f) << "sample " << k;
        ASSERT_EQ (out.left, out.right);
    }
    // The waiting move starts its own crossfade on the next sample.
    EXPECT_NEAR (unit.process (0.5f, 0.5f, group.data(), false, 120.0).left, expected (1.0f), 1.0e-6f);
    for (int k = 1; k < crossfadeLength / 2; ++k)
        unit.process (0.5f, 0.5f, group.data(), false, 120.0);
    EXPECT_NEAR (unit.process (0.5f, 0.5f, group.data(), false, 120.0).left, expected (std::sqrt (2.0f)), 1.0e-5f);
}
