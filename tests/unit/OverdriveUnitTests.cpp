#include "fx/effects/OverdriveUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using vortane::fx::OverdriveUnit;

namespace
{
constexpr float sampleRateHz = 48000.0f;
// TONE 100 asks for 8 kHz, whose coefficient 2 pi 8000 / 48000 = 1.047 is held at 0.99.
constexpr float toneCoefAtFullTone = 0.99f;

float cubicClip (float b)
{
    if (b > 1.0f)
        return 2.0f / 3.0f;
    if (b < -1.0f)
        return -2.0f / 3.0f;
    return b - b * b * b / 3.0f;
}

struct DriveCase
{
    float drive;
    float driveGain;  // 1 + 9.99e-12 * D^7, worked out by hand
    float makeupGain; // driveGain^e with the exponent for D
};
void PrintTo (const DriveCase& c, std::ostream* os) { *os << "drive" << c.drive; }

class OverdriveTransfer : public ::testing::TestWithParam<DriveCase>
{
};

// On the first sample both filter states are 0, so the high part is the input itself and the
// output (dry/wet 100) is toneCoef * makeup * clip(x * driveGain): the static transfer curve.
TEST_P (OverdriveTransfer, FirstSampleFollowsTheCurve)
{
    const auto c = GetParam();
    for (float x : { 0.0005f, 0.001f, 0.01f, 0.05f, 0.1f, 0.5f, -0.5f, 1.0f, 2.0f, -3.0f })
    {
        OverdriveUnit unit (sampleRateHz);
        unit.updateParameters (c.drive, 1000.0f, 100.0f, 100.0f);
        const float expected = toneCoefAtFullTone * c.makeupGain * cubicClip (x * c.driveGain);
        EXPECT_NEAR (unit.processSample (x, 0), expected, 1.0e-3f * std::abs (expected) + 1.0e-7f)
            << "drive " << c.drive << " input " << x;
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          OverdriveTransfer,
                          ::testing::Values (DriveCase { 0.0f, 1.0f, 1.0f },
                                             DriveCase { 25.0f, 1.060974f, 0.959415f },
                                             DriveCase { 50.0f, 8.804688f, 0.218122f },
                                             DriveCase { 55.0f, 16.20913f, 0.200852f },
                                             DriveCase { 60.0f, 28.96626f, 0.235168f },
                                             DriveCase { 100.0f, 1000.0f, 0.1778279f }));

// Full drive: driveGain 1000 sends every |x| >= 0.001 into the clipper's flat part, so the first
// output is +-(2/3) * 1000^-0.25 * 0.99 = +-0.117367 whatever the level.
TEST (Overdrive, FullDrivePlateau)
{
    for (float x : { 0.001f, 0.01f, 0.3f, 1.0f, 10.0f, 1.0e6f })
    {
        OverdriveUnit unit (sampleRateHz);
        unit.updateParameters (100.0f, 1000.0f, 100.0f, 100.0f);
        EXPECT_NEAR (unit.processSample (x, 1), 0.117367f, 1.0e-6f) << x;
        OverdriveUnit negative (sampleRateHz);
        negative.updateParameters (100.0f, 1000.0f, 100.0f, 100.0f);
        EXPECT_NEAR (negative.processSample (-x, 0), -0.117367f, 1.0e-6f) << x;
    }
}

// A drive change of 0.5 or less keeps the old gains; a larger one applies the new ones.
TEST (Overdrive, SmallDriveChangesKeepTheGains)
{
    auto firstOutput = [] (std::initializer_list<float> drives) {
        OverdriveUnit unit (sampleRateHz);
        for (float d : drives)
            unit.updateParameters (d, 1000.0f, 100.0f, 100.0f);
        return unit.processSample (0.05f, 0);
    };
    EXPECT_EQ (firstOutput ({ 50.0f, 50.5f }), firstOutput ({ 50.0f }));
    EXPECT_EQ (firstOutput ({ 50.0f, 49.5f }), firstOutput ({ 50.0f }));
    EXPECT_NE (firstOutput ({ 50.0f, 50.6f }), firstOutput ({ 50.0f }));
    EXPECT_EQ (firstOutput ({ 50.0f, 50.6f }), firstOutput ({ 50.6f }));
}

// The wet path carries only the part above the cutoff: a constant input leaves nothing wet once
// the input low-pass has settled (time constant 1 / (2 pi 1000 Hz) ~ 0.16 ms).
TEST (Overdrive, ConstantInputLeavesNoWetSignal)
{
    OverdriveUnit unit (sampleRateHz);
    unit.updateParameters (50.0f, 1000.0f, 50.0f, 100.0f);
    float out = 1.0f;
    for (int i = 0; i < 4800; ++i)
        out = unit.processSample (0.5f, 0);
    EXPECT_LT (std::abs (out), 1.0e-6f);
}

// Dry/wet 0 returns the input bit for bit.
TEST (Overdrive, DryWetZeroIsExactlyTheInput)
{
    OverdriveUnit unit (sampleRateHz);
    unit.updateParameters (100.0f, 300.0f, 20.0f, 0.0f);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < 10000; ++i)
    {
        const float x = noise (rng);
        ASSERT_EQ (unit.processSample (x, i & 1), x);
    }
}

// Full-scale finite inputs of opposite signs overflow the input filter's difference; the unit
// must still give finite output and, after a second of a normal signal, match a unit that never
// saw the extreme samples.
TEST (Overdrive, ExtremeFiniteInputsLeaveNoLastingTrace)
{
    OverdriveUnit hit (sampleRateHz), clean (sampleRateHz);
    hit.updateParameters (60.0f, 20000.0f, 50.0f, 100.0f);
    clean.updateParameters (60.0f, 20000.0f, 50.0f, 100.0f);
    for (float x : { 3.0e38f, -3.0e38f, 3.4e38f, -3.4e38f, 1.0e38f })
    {
        ASSERT_TRUE (std::isfinite (hit.processSample (x, 0)));
        clean.processSample (0.0f, 0);
    }
    float maxDifference = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const float x = 0.3f * std::sin (0.05f * (float) i);
        const float a = hit.processSample (x, 0);
        const float b = clean.processSample (x, 0);
        ASSERT_TRUE (std::isfinite (a));
        if (i > 47000)
            maxDifference = std::max (maxDifference, std::abs (a - b));
    }
    EXPECT_LT (maxDifference, 1.0e-6f);
}
} // namespace
