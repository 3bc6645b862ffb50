#include "fx/effects/FlangerUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

using vortane::fx::FlangerUnit;

namespace
{
// RATE Hz, RATE_SYNC index, FEEDBACK, AMOUNT %, WIDTH %, dry/wet %.
std::array<float, 6> flangerGroup (float rateHz, float syncIndex, float feedback, float amountPercent, float widthPercent,
                                   float dryWetPercent)
{
    return { rateHz, syncIndex, feedback, amountPercent, widthPercent, dryWetPercent };
}

struct DelayPoint
{
    double timeSamples;
    double delaySamples;
};

// Measures the left sweep from the outside: an impulse every few milliseconds (no feedback, fully
// wet) comes back as one or two interpolated samples whose centroid sits at the delay in samples.
std::vector<DelayPoint> traceLeftDelay (float sampleRateHz, const std::array<float, 6>& group, bool sync, double bpm,
                                        double seconds)
{
    FlangerUnit unit (sampleRateHz);
    for (int i = 0; i < (int) sampleRateHz; ++i) // let rate, width and amount settle
        unit.process (0.0f, 0.0f, group.data(), sync, bpm);

    const int spacing = (int) std::min (0.0105f * sampleRateHz, 2046.0f) + 16;
    const int count = (int) (seconds * sampleRateHz) / spacing;
    std::vector<DelayPoint> points;
    for (int k = 0; k < count; ++k)
    {
        double weighted = 0.0, total = 0.0;
        for (int i = 0; i < spacing; ++i)
        {
            const float out = unit.process (i == 0 ? 1.0f : 0.0f, 0.0f, group.data(), sync, bpm).left;
            weighted += (double) i * (double) out;
            total += (double) out;
        }
        if (total > 0.0)
            points.push_back ({ (double) k * spacing + weighted / total, weighted / total });
    }
    return points;
}

// Mean time between upward crossings of the sweep's centre, in seconds.
double sweepPeriodSeconds (const std::vector<DelayPoint>& points, double centreSamples, double sampleRateHz, int& crossings)
{
    std::vector<double> times;
    for (size_t k = 1; k < points.size(); ++k)
    {
        const auto& a = points[k - 1];
        const auto& b = points[k];
        if (a.delaySamples < centreSamples && b.delaySamples >= centreSamples)
            times.push_back (a.timeSamples
                             + (centreSamples - a.delaySamples) / (b.delaySamples - a.delaySamples) * (b.timeSamples - a.timeSamples));
    }
    crossings = (int) times.size();
    if (times.size() < 2)
        return 0.0;
    return (times.back() - times.front()) / (double) (times.size() - 1) / sampleRateHz;
}

struct PeriodCase
{
    const char* name;
    float sampleRateHz;
    bool sync;
    float rateHz;
    float syncIndex;
    double bpm;
    double expectedPeriodSeconds;
};
void PrintTo (const PeriodCase& c, std::ostream* os) { *os << c.name; }

class FlangerLfoPeriod : public ::testing::TestWithParam<PeriodCase>
{
};

// The sweep repeats at 1 / rate: free RATE in Hz, or synced bpm k / 240 Hz. The phase is a float
// accumulator, whose rounding moves the period by up to about 0.3 % at the slowest rates: 0.5 %.
TEST_P (FlangerLfoPeriod, SweepRepeatsAtTheRate)
{
    const auto c = GetParam();
    const auto group = flangerGroup (c.rateHz, c.syncIndex, 0.0f, 100.0f, 100.0f, 100.0f);
    const auto points = traceLeftDelay (c.sampleRateHz, group, c.sync, c.bpm, c.expectedPeriodSeconds * 3.2);
    int crossings = 0;
    const double period = sweepPeriodSeconds (points, c.sampleRateHz * 0.0055, c.sampleRateHz, crossings);
    ASSERT_GE (crossings, 3);
    EXPECT_NEAR (period, c.expectedPeriodSeconds, 0.005 * c.expectedPeriodSeconds);
}

INSTANTIATE_TEST_SUITE_P (
    Table,
    FlangerLfoPeriod,
    ::testing::Values (PeriodCase { "Free0p5HzAt48k", 48000.0f, false, 0.5f, 0.0f, 120.0, 2.0 },
                       PeriodCase { "Free2HzAt96k", 96000.0f, false, 2.0f, 0.0f, 120.0, 0.5 },
                       PeriodCase { "Free3HzAt44k", 44100.0f, false, 3.0f, 0.0f, 120.0, 1.0 / 3.0 },
                       PeriodCase { "FourBars120At48k", 48000.0f, true, 0.5f, 0.0f, 120.0, 8.0 },
                       PeriodCase { "OneBar90At48k", 48000.0f, true, 0.5f, 3.0f, 90.0, 240.0 / 90.0 },
                       PeriodCase { "Quarter120At192k", 192000.0f, true, 0.5f, 6.0f, 120.0, 0.5 },
                       PeriodCase { "IndexTooHighIsFourBars", 48000.0f, true, 0.5f, 13.0f, 240.0, 4.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

struct SweepCase
{
    float sampleRateHz;
    float amountPercent;
    double minSamples, maxSamples;
};
void PrintTo (const SweepCase& c, std::ostream* os) { *os << "amount" << c.amountPercent << "pct_at" << c.sampleRateHz << "Hz"; }

class FlangerSweepRange : public ::testing::TestWithParam<SweepCase>
{
};

// The delay sweeps from 1 ms to 1 + 9 * amount ms, held at 2046 samples.
TEST_P (FlangerSweepRange, DelayStaysBetweenTheDesignedEnds)
{
    const auto c = GetParam();
    const auto group = flangerGroup (0.5f, 0.0f, 0.0f, c.amountPercent, 100.0f, 100.0f);
    const auto points = traceLeftDelay (c.sampleRateHz, group, false, 120.0, 2.5);
    double lo = 1.0e9, hi = 0.0;
    for (const auto& p : points)
    {
        lo = std::min (lo, p.delaySamples);
        hi = std::max (hi, p.delaySamples);
    }
    EXPECT_NEAR (lo, c.minSamples, 0.5);
    EXPECT_NEAR (hi, c.maxSamples, 0.5);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          FlangerSweepRange,
                          ::testing::Values (SweepCase { 48000.0f, 50.0f, 48.0, 264.0 },
                                             SweepCase { 48000.0f, 100.0f, 48.0, 480.0 },
                                             SweepCase { 44100.0f, 100.0f, 44.1, 441.0 },
                                             SweepCase { 192000.0f, 25.0f, 192.0, 624.0 },
                                             SweepCase { 384000.0f, 100.0f, 384.0, 2046.0 }));

// Rates outside 0.01..20 Hz are held at the ends: they sound exactly like the end values.
TEST (Flanger, RateIsHeldInsideItsRange)
{
    for (auto [outside, end] : { std::pair { 0.001f, 0.01f }, std::pair { 35.0f, 20.0f } })
    {
        FlangerUnit a (48000.0f), b (48000.0f);
        const auto groupA = flangerGroup (outside, 0.0f, 50.0f, 80.0f, 70.0f, 60.0f);
        const auto groupB = flangerGroup (end, 0.0f, 50.0f, 80.0f, 70.0f, 60.0f);
        std::mt19937 rng (9);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int i = 0; i < 48000; ++i)
        {
            const float l = noise (rng), r = noise (rng);
            const auto outA = a.process (l, r, groupA.data(), false, 120.0);
            const auto outB = b.process (l, r, groupB.data(), false, 120.0);
            ASSERT_EQ (outA.left, outB.left) << outside;
            ASSERT_EQ (outA.right, outB.right) << outside;
        }
    }
}

// FEEDBACK 100 is used as 0.95 behind a saturating write: a full-scale input never drives the
// output past sqrt(m) + sqrt(1 - m) (1.4142 at dry/wet 50), and an impulse's resonance dies away.
TEST (Flanger, FullFeedbackStaysBounded)
{
    FlangerUnit unit (48000.0f);
    const auto group = flangerGroup (0.3f, 0.0f, 100.0f, 50.0f, 100.0f, 50.0f);
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    float maxOut = 0.0f;
    for (int i = 0; i < 96000; ++i)
    {
        const auto out = unit.process (noise (rng), noise (rng), group.data(), false, 120.0);
        maxOut = std::max ({ maxOut, std::abs (out.left), std::abs (out.right) });
    }
    EXPECT_LE (maxOut, 1.4143f);

    for (int i = 0; i < 4800; ++i)
        unit.process (0.0f, 0.0f, group.data(), false, 120.0);
    unit.process (1.0f, 1.0f, group.data(), false, 120.0);
    float early = 0.0f, late = 0.0f;
    for (int i = 0; i < 144000; ++i)
    {
        const auto out = unit.process (0.0f, 0.0f, group.data(), false, 120.0);
        const float level = std::max (std::abs (out.left), std::abs (out.right));
        if (i < 4800)
            early = std::max (early, level);
        if (i >= 139200)
            late = std::max (late, level);
    }
    EXPECT_GT (early, 0.3f); // first echo: sqrt(0.5) * tanh~(1) = 0.54 spread over two samples
    EXPECT_LT (late, 1.0e-6f); // 3 s later
}

// Dry/wet 0 lands exactly on the dry path, dry/wet 100 exactly on the wet one (dry gain 0),
// also after the mix has moved from elsewhere.
TEST (Flanger, DryWetEndsAreExact)
{
    FlangerUnit unit (48000.0f);
    std::mt19937 rng (12);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    auto group = flangerGroup (1.0f, 0.0f, 70.0f, 60.0f, 50.0f, 0.0f);
    for (int i = 0; i < 4800; ++i)
        unit.process (noise (rng), noise (rng), group.data(), false, 120.0);
    for (int i = 0; i < 48000; ++i)
    {
        const float l = noise (rng), r = noise (rng);
        const auto out = unit.process (l, r, group.data(), false, 120.0);
        ASSERT_EQ (out.left, l) << "sample " << i;
        ASSERT_EQ (out.right, r) << "sample " << i;
    }

    // Fully wet, no feedback, lines cleared by 0.5 s of silence: the input itself is not heard.
    group = flangerGroup (1.0f, 0.0f, 0.0f, 60.0f, 50.0f, 100.0f);
    for (int i = 0; i < 24000; ++i)
        unit.process (0.0f, 0.0f, group.data(), false, 120.0);
    const auto out = unit.process (1.0f, -1.0f, group.data(), false, 120.0);
    EXPECT_EQ (out.left, 0.0f);
    EXPECT_EQ (out.right, 0.0f);
}

// Width 0: both lines carry the mono sum on one sweep and the right wet signal is the left tap,
// so a fully wet output is the same on both sides, whatever the two inputs.
TEST (Flanger, WidthZeroIsMono)
{
    FlangerUnit unit (48000.0f);
    const auto group = flangerGroup (0.7f, 0.0f, 60.0f, 80.0f, 0.0f, 100.0f);
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // Width glides from 0.5 to 0 (5 ms) and is flushed to 0; the old stereo difference then dies
    // away in the feedback.
    for (int i = 0; i < 48000; ++i)
        unit.process (noise (rng), noise (rng), group.data(), false, 120.0);
    for (int i = 0; i < 24000; ++i)
    {
        const auto out = unit.process (noise (rng), 0.3f * noise (rng), group.data(), false, 120.0);
        ASSERT_EQ (out.left, out.right) << "sample " << i;
    }
}
} // namespace

// Width 100 %: the right sweep runs half a cycle behind the left one, and the sine approximation is
// odd about half a cycle, so at AMOUNT 50 % (48 kHz) the two delays, each sweeping 48..264
// samples, always add up to 2 x (48 + 108) = 312 samples. Each impulse is measured when it comes
// back, so the two readings are taken up to 216 samples apart while the sweep moves by up to
// 108 x 2 pi x 0.5 / 48000 = 0.0071 samples per sample; where they are furthest apart the sweep is
// slowest: +-1 sample. A sweep in phase with the left one would add up to 96..528.
TEST (Flanger, FullWidthRunsTheRightSweepHalfACycleBehind)
{
    constexpr float sampleRateHz = 48000.0f;
    const auto group = flangerGroup (0.5f, 0.0f, 0.0f, 50.0f, 100.0f, 100.0f);
    FlangerUnit unit (sampleRateHz);
    for (int i = 0; i < (int) sampleRateHz; ++i)
        unit.process (0.0f, 0.0f, group.data(), false, 120.0);

    constexpr int spacing = 520;
    double leftLo = 1.0e9, leftHi = 0.0;
    for (int k = 0; k < 200; ++k) // 2.2 s: more than one sweep
    {
        double weightedL = 0.0, totalL = 0.0, weightedR = 0.0, totalR = 0.0;
        for (int i = 0; i < spacing; ++i)
        {
            const float in = i == 0 ? 1.0f : 0.0f;
            const auto out = unit.process (in, in, group.data(), false, 120.0);
            weightedL += (double) i * out.left;
            totalL += out.left;
            weightedR += (double) i * out.right;
            totalR += out.right;
        }
        const double left = weightedL / totalL, right = weightedR / totalR;
        EXPECT_NEAR (left + right, 312.0, 1.0) << "impulse " << k;
        leftLo = std::min (leftLo, left);
        leftHi = std::max (leftHi, left);
    }
    EXPECT_NEAR (leftLo, 48.0, 0.5);
    EXPECT_NEAR (leftHi, 264.0, 0.5);
}
