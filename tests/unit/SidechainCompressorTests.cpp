#include <processor/dsp/SidechainCompressor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vortane::dsp::SidechainCompressor;

namespace
{
constexpr double fs = 48000.0;

// The gain rule with a settled envelope: 1 at or below -24 dBFS, else 10^(-0.05 (over - over / ratio)).
double expectedGain (double keyDb, double ratio)
{
    const double over = keyDb + 24.0;
    if (over <= 0.0)
        return 1.0;
    return std::pow (10.0, -0.05 * (over - over / ratio));
}

float settle (SidechainCompressor& c, float keyLevel, int samples)
{
    float gain = 1.0f;
    for (int n = 0; n < samples; ++n)
        gain = c.computeGain ((n & 1) ? keyLevel : -keyLevel); // the magnitude is what counts
    return gain;
}

struct SteadyCase
{
    double keyDb;
    float ratio;
};
void PrintTo (const SteadyCase& c, std::ostream* os) { *os << "key" << c.keyDb << "dB_ratio" << c.ratio; }

class SidechainCompressorSteady : public ::testing::TestWithParam<SteadyCase>
{
};
} // namespace

TEST_P (SidechainCompressorSteady, GainMatchesRule)
{
    const auto c = GetParam();
    SidechainCompressor comp (fs);
    comp.setRatio (c.ratio);
    const float gain = settle (comp, (float) std::pow (10.0, c.keyDb / 20.0), (int) fs);
    EXPECT_NEAR (gain, expectedGain (c.keyDb, c.ratio), 2.0e-5) << c.keyDb << " dBFS, ratio " << c.ratio;
}

INSTANTIATE_TEST_SUITE_P (Table, SidechainCompressorSteady,
                          ::testing::Values (SteadyCase { -30.0, 4.0f }, SteadyCase { -24.5, 64.0f }, SteadyCase { -12.0, 4.0f },
                                             SteadyCase { -12.0, 1.0f }, SteadyCase { 0.0, 1.0f }, SteadyCase { -6.0, 2.0f },
                                             SteadyCase { -18.0, 8.0f }, SteadyCase { 0.0, 64.0f }, SteadyCase { -3.0, 4.0f }));

// The worked figures: -12 dBFS at ratio 4 is 12 dB over, gain 10^(-0.45) = 0.35481 (-9 dB); a key
// below the threshold gives exactly 1; ratio 1 gives exactly 1 for any key.
TEST (SidechainCompressor, WorkedFigures)
{
    SidechainCompressor comp (fs);
    comp.setRatio (4.0f);
    EXPECT_NEAR (settle (comp, 0.251189f, 48000), 0.35481f, 2.0e-5f);

    SidechainCompressor quiet (fs);
    EXPECT_EQ (settle (quiet, 0.063f, 48000), 1.0f);

    SidechainCompressor unity (fs);
    unity.setRatio (1.0f);
    EXPECT_EQ (settle (unity, 1.0f, 48000), 1.0f);
}

TEST (SidechainCompressor, RatioIsAtLeastOne)
{
    SidechainCompressor comp (fs);
    EXPECT_EQ (comp.getRatio(), 4.0f);
    comp.setRatio (0.5f);
    EXPECT_EQ (comp.getRatio(), 1.0f);
    comp.setRatio (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (comp.getRatio(), 1.0f);
    comp.setRatio (64.0f);
    EXPECT_EQ (comp.getRatio(), 64.0f);
}

// The envelope rises as a (1 - c_a^n) and falls as e c_r^n: 63.2 % after one attack time, 36.8 %
// after one release time. Defaults are 10 ms and 100 ms.
TEST (SidechainCompressor, AttackAndReleaseTiming)
{
    struct Case { float attackMs, releaseMs; };
    for (const auto& t : { Case { 10.0f, 100.0f }, Case { 1.0f, 500.0f }, Case { 50.0f, 20.0f } })
    {
        SidechainCompressor comp (fs);
        comp.setAttack (t.attackMs);
        comp.setRelease (t.releaseMs);
        const double ca = std::exp (-1.0 / (t.attackMs * 0.001 * fs));
        const double cr = std::exp (-1.0 / (t.releaseMs * 0.001 * fs));
        EXPECT_FLOAT_EQ (comp.getAttackCoefficient(), (float) ca);
        EXPECT_FLOAT_EQ (comp.getReleaseCoefficient(), (float) cr);

        const int attackSamples = (int) std::lround (t.attackMs * 0.001 * fs);
        settle (comp, 0.5f, attackSamples);
        EXPECT_NEAR (comp.getEnvelope(), 0.5 * (1.0 - std::exp (-1.0)), 2.0e-4) << t.attackMs;

        settle (comp, 0.5f, (int) (2.0 * fs));
        const float settled = comp.getEnvelope();
        const int releaseSamples = (int) std::lround (t.releaseMs * 0.001 * fs);
        settle (comp, 0.0f, releaseSamples);
        EXPECT_NEAR (comp.getEnvelope(), settled * std::exp (-1.0), 2.0e-4) << t.releaseMs;
    }
}

// Times below the floors (0.1 ms attack, 1 ms release) use the floors; a repeated time keeps the
// coefficient it has.
TEST (SidechainCompressor, TimeFloors)
{
    SidechainCompressor comp (fs);
    comp.setAttack (0.01f);
    comp.setRelease (0.5f);
    EXPECT_FLOAT_EQ (comp.getAttackCoefficient(), (float) std::exp (-1.0 / (0.0001 * fs)));
    EXPECT_FLOAT_EQ (comp.getReleaseCoefficient(), (float) std::exp (-1.0 / (0.001 * fs)));
    comp.setAttack (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (comp.getAttackCoefficient(), (float) std::exp (-1.0 / (0.0001 * fs)));
}

// A NaN or Inf key counts as silence: the envelope stays finite, and a normal key afterwards gives
// exactly what a compressor fed zeros there gives.
TEST (SidechainCompressor, NonFiniteKeyThenNormalKey)
{
    SidechainCompressor comp (fs), reference (fs);
    settle (comp, 0.5f, 4800);
    settle (reference, 0.5f, 4800);
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        const float g = comp.computeGain (bad);
        const float r = reference.computeGain (0.0f);
        ASSERT_TRUE (std::isfinite (g));
        EXPECT_EQ (g, r);
    }
    for (int n = 0; n < 48000; ++n)
        ASSERT_EQ (comp.computeGain (0.25f), reference.computeGain (0.25f)) << n;
    // Released from above, the float envelope rests a few 1e-5 over the key, so the gain is met to 5e-4.
    EXPECT_NEAR (comp.computeGain (0.25f), expectedGain (20.0 * std::log10 (0.25), 4.0), 5.0e-4);

    comp.resetEnvelope();
    EXPECT_EQ (comp.getEnvelope(), 0.0f);
}

// At a rate of zero the coefficients are 0 (the envelope follows the key at once) instead of a
// division by zero.
TEST (SidechainCompressor, ZeroSampleRateStaysFinite)
{
    SidechainCompressor comp (0.0);
    EXPECT_EQ (comp.getAttackCoefficient(), 0.0f);
    EXPECT_NEAR (comp.computeGain (0.251189f), expectedGain (-12.0, 4.0), 1.0e-4);
}
