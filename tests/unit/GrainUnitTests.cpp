#include "EffectTestSignals.h"
#include "fx/effects/GrainUnit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace vortane;
using namespace vortane::test;
using Grain = fx::GrainUnit;

namespace
{
// Spray, rate (Hz), rate sync, pitch (st), shape, dry/wet.
std::array<float, 6> grainValues (float spray, float pitch, float dryWet)
{
    return { spray, 10.0f, 7.0f, pitch, 2.0f, dryWet };
}

struct Stereo
{
    std::vector<float> left, right;
};

Stereo run (Grain& grain, const std::vector<float>& input, const std::array<float, 6>& values, bool sync = false, double bpm = 120.0)
{
    Stereo out { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto frame = grain.process (input[i], values.data(), sync, bpm);
        out.left[i] = frame.left;
        out.right[i] = frame.right;
    }
    return out;
}
} // namespace

// Spray 0 takes away every random choice but the sub-sample start: each grain plays the recorded
// 500 Hz tone at speed 2^(pitch/12), so the output's strongest frequency is 500 x 2^(pitch/12).
// At 1 grain per second (250 ms grains) the restarts put spectral lines 1 Hz apart: tolerance
// 1 Hz or 0.2 %, whichever is larger.
class GrainPitchTest : public ::testing::TestWithParam<float>
{
};

TEST_P (GrainPitchTest, OutputPitchFollowsSetting)
{
    const float pitch = GetParam();
    const double fs = 48000.0;
    Grain grain ((float) fs, 2000.0f);
    const int length = 48000 * 4;
    const int n = 48000 + length;
    auto values = grainValues (0.0f, pitch, 100.0f);
    values[Grain::rateHz] = 1.0f;
    const auto out = run (grain, sine (500.0, 0.5, fs, n), values);
    const double expected = 500.0 * std::exp2 (pitch / 12.0);
    const double measured = peakFrequency (out.left, n - length, length, fs, expected * 0.8, expected * 1.2);
    EXPECT_NEAR (measured, expected, std::max (1.0, expected * 0.002)) << "pitch " << pitch << " st";
}

INSTANTIATE_TEST_SUITE_P (Pitches, GrainPitchTest, ::testing::Values (-24.0f, -12.0f, -5.0f, 0.0f, 7.0f, 12.0f, 24.0f));

// Dry/wet 0 (and the state right after construction): both outputs are the mono input exactly.
// From 100 back to 0 the 64-sample ramp ends on the exact targets at the 65th sample.
TEST (GrainUnit, DryWetZeroOutputsTheMonoInput)
{
    Grain grain (48000.0f, 2000.0f);
    const auto input = whiteNoise (1.0f, 4800, 31);
    const auto dry = run (grain, input, grainValues (50.0f, 0.0f, 0.0f));
    EXPECT_EQ (dry.left, input);
    EXPECT_EQ (dry.right, input);

    run (grain, input, grainValues (50.0f, 0.0f, 100.0f));
    const auto back = run (grain, input, grainValues (50.0f, 0.0f, 0.0f));
    const std::vector<float> tail (input.begin() + 65, input.end());
    EXPECT_EQ (std::vector<float> (back.left.begin() + 65, back.left.end()), tail);
    EXPECT_EQ (std::vector<float> (back.right.begin() + 65, back.right.end()), tail);
}

// Any tempo or rate: at most one grain starts per sample and the clock stays finite, so the
// call returns; a non-finite rate starts none.
TEST (GrainUnit, ExtremeRatesAndTemposNeverHang)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        bool sync;
        double bpm;
        float rate, rateSync;
        int expectedGrains; // after 100 samples of fresh unit (grains last at least 5 ms = 240 samples)
    };
    for (const Case c : { Case { true, 1.0e12, 10, 10, 100 }, Case { true, 1.0e300, 10, 10, 0 }, Case { true, (double) inf, 10, 10, 0 },
                          Case { true, (double) nan, 10, 10, 0 }, Case { false, 120, 1.0e30f, 0, 100 }, Case { false, 120, 3.0e38f, 0, 100 },
                          Case { false, 120, inf, 0, 0 }, Case { false, 120, nan, 0, 0 }, Case { true, 120, 10, nan, 0 } })
    {
        Grain grain (48000.0f, 2000.0f);
        auto values = grainValues (0.0f, 0.0f, 100.0f);
        values[Grain::rateHz] = c.rate;
        values[Grain::rateSync] = c.rateSync;
        const auto out = run (grain, sine (500.0, 0.5, 48000.0, 100), values, c.sync, c.bpm);
        // A NaN sync index counts as "1/1": 0.5 grains per second at 120 bpm, none within 100 samples.
        EXPECT_EQ (grain.getActiveGrainCount(), c.expectedGrains) << c.bpm << " bpm, rate " << c.rate;
        const auto more = run (grain, whiteNoise (1.0f, 48000, 2), values, c.sync, c.bpm);
        EXPECT_LE (grain.getActiveGrainCount(), Grain::maxGrains);
        for (size_t i = 0; i < more.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (more.left[i]) && std::isfinite (more.right[i]));
    }
}

//==============================================================================
class GrainHostTest : public ::testing::TestWithParam<double>
{
};

TEST_P (GrainHostTest, NoiseSilenceResetAndNonFinite)
{
    const double fs = GetParam();
    Grain grain ((float) fs, 2000.0f);
    const auto values = grainValues (100.0f, 0.0f, 100.0f); // full spray: reverse, random pitch, feedback

    // Noise: finite, no subnormals.
    const auto noisy = run (grain, whiteNoise (1.0f, (int) fs, 41), values);
    for (size_t i = 0; i < noisy.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (noisy.left[i]) && std::isfinite (noisy.right[i])) << i;
        ASSERT_FALSE (isSubnormal (noisy.left[i]) || isSubnormal (noisy.right[i])) << i;
    }

    // Silence: grains last at most 2 s, but at full spray the granulated signal is fed back into
    // the ring, so the tail length depends on each unit's random draws. Over 1000 units it was at
    // most 2.3e-14 six seconds after the input stopped and exactly 0 (flushed) after ten.
    const auto quiet = run (grain, std::vector<float> ((size_t) (fs * 10.0), 0.0f), values);
    for (size_t i = 0; i < quiet.left.size(); ++i)
        ASSERT_FALSE (isSubnormal (quiet.left[i]) || isSubnormal (quiet.right[i])) << i;
    const std::vector<float> atSixSeconds (quiet.left.begin() + (long) (fs * 6.0), quiet.left.begin() + (long) (fs * 6.1));
    EXPECT_LT (peakOf (atSixSeconds), 1.0e-9f);
    EXPECT_EQ (peakOf (quiet.left, (int) quiet.left.size() - (int) fs / 10), 0.0f);
    EXPECT_EQ (peakOf (quiet.right, (int) quiet.right.size() - (int) fs / 10), 0.0f);

    // Reset after loud noise: every grain stops and new ones wait for new history. A reverse grain
    // admitted right at the limit may read a few samples past it at its very end (window about 0
    // there), and at full spray the feedback carries that on, hence a 1e-4 bound...
    run (grain, whiteNoise (1.0f, (int) fs, 42), values);
    grain.reset();
    EXPECT_EQ (grain.getActiveGrainCount(), 0);
    const auto afterReset = run (grain, std::vector<float> ((size_t) fs, 0.0f), values);
    EXPECT_LT (peakOf (afterReset.left), 1.0e-4f);
    EXPECT_LT (peakOf (afterReset.right), 1.0e-4f);

    // ...while without spray (forward grains at speed 1, L + 2 behind, no feedback) the output
    // after a reset is exact zeros from the first sample.
    const auto noSpray = grainValues (0.0f, 0.0f, 100.0f);
    run (grain, whiteNoise (1.0f, (int) fs, 43), noSpray);
    grain.reset();
    const auto afterPlainReset = run (grain, std::vector<float> ((size_t) fs, 0.0f), noSpray);
    EXPECT_EQ (peakOf (afterPlainReset.left), 0.0f);
    EXPECT_EQ (peakOf (afterPlainReset.right), 0.0f);

    // NaN and Inf, then a tone: finite throughout, and the level matches a unit that heard zeros
    // in their place (spray 0: only the sub-sample start of each grain is random).
    grain.reset();
    auto tone = sine (500.0, 0.5, fs, (int) fs * 2);
    auto clean = tone;
    for (int i = 0; i < 50; ++i)
    {
        tone[(size_t) (100 + i)] = i % 2 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
        clean[(size_t) (100 + i)] = 0.0f;
    }
    const auto back = run (grain, tone, grainValues (0.0f, 0.0f, 100.0f));
    Grain reference ((float) fs, 2000.0f);
    reference.reset();
    const auto expected = run (reference, clean, grainValues (0.0f, 0.0f, 100.0f));
    double energy = 0.0, expectedEnergy = 0.0;
    for (size_t i = 0; i < back.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (back.left[i]) && std::isfinite (back.right[i])) << i;
        energy += (double) back.left[i] * back.left[i];
        expectedEnergy += (double) expected.left[i] * expected.left[i];
    }
    EXPECT_GT (expectedEnergy, 0.01 * (double) fs); // the tone does come through
    EXPECT_NEAR (10.0 * std::log10 (energy / expectedEnergy), 0.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P (Rates, GrainHostTest, ::testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 192000.0));

// Samples near the float limit: grains restart and every output stays finite.
TEST (GrainUnit, OverflowingInputNeverGivesNonFiniteOutput)
{
    Grain grain (48000.0f, 2000.0f);
    std::vector<float> burst (4800);
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = i % 2 ? 3.0e38f : -3.0e38f;
    const auto values = grainValues (100.0f, 12.0f, 70.0f);
    const auto out = run (grain, burst, values);
    const auto after = run (grain, whiteNoise (1.0f, 96000, 9), values);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << i;
    for (size_t i = 0; i < after.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (after.left[i]) && std::isfinite (after.right[i])) << i;
}

//==============================================================================
// Spray 0 leaves one grain at a time with no random choice but the sub-sample start; on a constant
// input every grain is the "round" (Hann) window x input x amplitude x cos(pi/4). The sum of a Hann
// window over L samples is L / 2, so twice the grain's sum over (input x gain) gives its length L
// = max(1, round(fs x ms / 1000)) with ms = 500 / r synced, 500 / (r + 1) free, held at 5..2000;
// its peak gives amplitude x 0.7071: 1 at speed 1, 1 / sqrt(0.7 speed + 0.3) below, sqrt(speed)
// above.
struct GrainShapeCase
{
    const char* name;
    bool sync;
    float rateHz, rateSync, pitchSt;
    double expectedLength;
    double expectedPeakGain;
};
void PrintTo (const GrainShapeCase& c, std::ostream* os) { *os << c.name; }

class GrainSpawnShape : public ::testing::TestWithParam<GrainShapeCase>
{
};

TEST_P (GrainSpawnShape, LengthAndLevelFollowRateAndPitch)
{
    const auto& c = GetParam();
    constexpr float level = 0.5f;
    Grain grain (48000.0f, 2000.0f);
    auto values = grainValues (0.0f, c.pitchSt, 100.0f);
    values[Grain::rateHz] = c.rateHz;
    values[Grain::rateSync] = c.rateSync;

    // Long enough for every read of the measured grain to land on recorded input (a speed-4 grain
    // starts 3 L + 4 samples back) and for the grain after it to start and end.
    const int warmUp = 8 * (int) c.expectedLength + 20000;
    const auto out = run (grain, std::vector<float> ((size_t) (warmUp + 6 * (int) c.expectedLength + 200000), level), values,
                          c.sync, 120.0);

    // The first grain that starts after the warm-up: a run of non-zero samples between zeros.
    size_t start = (size_t) warmUp;
    while (out.left[start] != 0.0f)
        ++start;
    while (out.left[start] == 0.0f)
        ++start;
    double sum = 0.0;
    float peak = 0.0f;
    size_t i = start;
    for (; out.left[i] != 0.0f; ++i)
    {
        sum += out.left[i];
        peak = std::max (peak, out.left[i]);
        ASSERT_EQ (out.left[i], out.right[i]) << "spray 0 centres every grain";
    }
    const double gain = c.expectedPeakGain;
    // The window phase is a float sum of 1 / L, whose rounding ends a long grain up to about 0.1 %
    // early.
    EXPECT_NEAR (2.0 * sum / (level * gain), c.expectedLength, 0.5 + 1.0e-3 * c.expectedLength) << c.name;
    EXPECT_NEAR (peak / level, gain, 1.0e-4) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Table, GrainSpawnShape,
    ::testing::Values (
        // 500 / 11 ms = 2181.8 samples.
        GrainShapeCase { "Free10HzUnison", false, 10.0f, 7.0f, 0.0f, 2182.0, 0.70710678 },
        // Speed 0.5: amplitude 1 / sqrt(0.65) = 1.240347.
        GrainShapeCase { "Free10HzOctaveDown", false, 10.0f, 7.0f, -12.0f, 2182.0, 1.2403473 * 0.70710678 },
        // Speed 2: amplitude sqrt 2 (cubic read and the anti-alias low-pass pass a constant).
        GrainShapeCase { "Free10HzOctaveUp", false, 10.0f, 7.0f, 12.0f, 2182.0, 1.0 },
        GrainShapeCase { "Free10HzTwoOctavesUp", false, 10.0f, 7.0f, 24.0f, 2182.0, 1.41421356 },
        // 500 / 101 ms = 4.95 ms, held at 5 ms.
        GrainShapeCase { "Free100HzShortest", false, 100.0f, 7.0f, 0.0f, 240.0, 0.70710678 },
        // 120 bpm "1/16": 8 grains per second of 62.5 ms.
        GrainShapeCase { "SyncedSixteenth", true, 10.0f, 7.0f, 0.0f, 3000.0, 0.70710678 },
        // 120 bpm "1/1": 0.5 grains per second of 1000 ms.
        GrainShapeCase { "SyncedWhole", true, 10.0f, 0.0f, 0.0f, 48000.0, 0.70710678 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Spray 0: a forward grain at speed 1 starts L + 2 samples behind the write position (distance 3),
// read half a sample either side at random. On a slow ramp the grain's centre therefore replays
// the input of L + 1 samples earlier (+-0.5 sample, plus the read smoother's lag of about 0.07).
TEST (GrainUnit, SprayZeroGrainReplaysTheInputOfLPlusOneSamplesEarlier)
{
    constexpr double step = 1.0e-5; // input per sample
    constexpr int length = 2182;    // 10 Hz free
    Grain grain (48000.0f, 2000.0f);
    std::vector<float> ramp (30000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) (step * (double) i);
    const auto out = run (grain, ramp, grainValues (0.0f, 0.0f, 100.0f));

    int grains = 0;
    for (size_t i = 100; i + 1 < out.left.size(); ++i) // past the 64-sample ramp of the dry/wet
    {
        if (! (out.left[i - 1] == 0.0f && out.left[i] != 0.0f))
            continue;
        // Sample i is the grain's second (its first has window 0); its centre is L / 2 - 1 later,
        // where the round window is 1 to within 1e-6.
        const size_t centre = i - 1 + length / 2;
        const double replayed = (double) out.left[centre] / 0.70710678 / step;
        // Each grain's read position carries a uniform jitter of up to half a sample, and the
        // window centre and the interpolation add about a tenth: 0.75 samples bounds both while
        // still telling L + 1 from L or L + 2.
        EXPECT_NEAR (replayed, (double) centre - (length + 1), 0.75) << "grain starting at " << i;
        ++grains;
    }
    EXPECT_EQ (grains, 6); // a grain every 4800 samples from sample 4800 on
}
