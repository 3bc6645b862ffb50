#include "fx/effects/Waveshaper.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using vortane::fx::processWaveshaper;

namespace
{
struct ShaperCase
{
    const char* name;
    float input;
    float gain, fold, asym, dryWetPercent;
    float expected;
};
void PrintTo (const ShaperCase& c, std::ostream* os) { *os << c.name; }

class WaveshaperCurve : public ::testing::TestWithParam<ShaperCase>
{
};

// Oracle values worked out by hand from the curve: d = 1 + 0.19 GAIN, k from ASYM and the sign,
// y = tanh-approximation(k d x) / k, optional fold at r = 1 - 0.008 FOLD, level g ~ 1/sqrt(d)
// (0.99831 at GAIN 0, 0.30807 at 50, 0.22357 at 100) and the (1 + 0.015 FOLD) factor.
TEST_P (WaveshaperCurve, GivesTheDesignedValue)
{
    const auto c = GetParam();
    const std::array<float, 4> group { c.gain, c.fold, c.asym, c.dryWetPercent };
    const float out = processWaveshaper (c.input, group.data());
    ASSERT_TRUE (std::isfinite (out));
    EXPECT_NEAR (out, c.expected, 2.0e-6f + 2.0e-6f * std::abs (c.expected));
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P (
    Table,
    WaveshaperCurve,
    ::testing::Values (
        ShaperCase { "DefaultsPositive", 0.5f, 50, 1, 1, 100, 0.104231f }, // positive half saturates at 1/3
        ShaperCase { "DefaultsNegative", -0.5f, 50, 1, 1, 100, -0.208461f }, // negative half at 1/1.5
        ShaperCase { "ZeroIsZero", 0.0f, 50, 1, 1, 100, 0.0f },
        ShaperCase { "GainZeroPositive", 0.5f, 0, 0, 0, 100, 0.461359f }, // 0.99831 * tanh~(0.5) 0.46214
        ShaperCase { "GainZeroNegative", -0.5f, 0, 0, 0, 100, -0.461359f },
        ShaperCase { "FoldAtHalf", 1.0f, 100, 100, 0.5f, 100, -0.0558926f }, // y 0.5 folds to -0.1
        ShaperCase { "FoldTwice", 1.0f, 100, 100, 0.2142857f, 100, -0.0558926f }, // y 0.7 folds to -0.1
        ShaperCase { "FoldNegativeToZero", -1.0f, 100, 100, 0.5f, 100, 0.0f }, // y -0.8 folds to 0
        ShaperCase { "FoldHalfway", 0.3f, 100, 50, 0, 100, 0.0782625f }, // y 0.99987 at r 0.6 folds to 0.20013
        ShaperCase { "FoldWithMix", 2.0f, 20, 75, 0.3f, 80, 0.535787f },
        ShaperCase { "BelowSaturationPositive", 0.05f, 50, 0, 1, 100, 0.0942470f },
        ShaperCase { "BelowSaturationNegative", -0.05f, 50, 0, 1, 100, -0.134861f },
        ShaperCase { "TinyFoldOnlyScales", 0.5f, 50, 0.1f, 1, 100, 0.102844f }, // no fold, factor 1.0015
        ShaperCase { "HalfMix", 0.5f, 50, 1, 1, 50, 0.302115f },
        ShaperCase { "DryWetZeroIsInput", 0.5f, 50, 1, 1, 0, 0.5f },
        ShaperCase { "HugeInputSaturates", 3.0e38f, 50, 1, 1, 100, 0.104231f },
        ShaperCase { "HugeInputHalfMix", 3.0e38f, 50, 1, 1, 50, 1.5e38f },
        ShaperCase { "NaNCountsAsZero", nan, 50, 1, 1, 50, 0.0f },
        ShaperCase { "InfCountsAsZero", inf, 50, 1, 1, 50, 0.0f },
        ShaperCase { "MinusInfCountsAsZero", -inf, 100, 100, 1, 100, 0.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

// Without asymmetry both halves share k = 1, so the curve is odd: f(-x) = -f(x) exactly.
TEST (Waveshaper, NoAsymmetryIsOddSymmetric)
{
    for (float fold : { 0.0f, 1.0f, 60.0f, 100.0f })
        for (float gain : { 0.0f, 37.0f, 100.0f })
            for (float x = 0.0f; x < 2.0f; x += 0.0137f)
            {
                const std::array<float, 4> group { gain, fold, 0.0f, 100.0f };
                ASSERT_EQ (processWaveshaper (-x, group.data()), -processWaveshaper (x, group.data()))
                    << "x " << x << " gain " << gain << " fold " << fold;
            }
}

// Dry/wet 0 returns the input bit for bit at every setting.
TEST (Waveshaper, DryWetZeroIsExactlyTheInput)
{
    for (float x = -3.0f; x < 3.0f; x += 0.0731f)
    {
        const std::array<float, 4> group { 100.0f, 100.0f, 1.0f, 0.0f };
        ASSERT_EQ (processWaveshaper (x, group.data()), x);
    }
}
} // namespace
