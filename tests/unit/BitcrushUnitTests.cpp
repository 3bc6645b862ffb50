#include "fx/effects/BitcrushUnit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using vortane::fx::BitcrushUnit;

namespace
{
struct QuantiseCase
{
    float input;
    int bits;
    float expected;
};
void PrintTo (const QuantiseCase& c, std::ostream* os) { *os << c.input << "_at" << c.bits << "bits"; }

class BitcrushQuantise : public ::testing::TestWithParam<QuantiseCase>
{
};

// Step 2^(2 - bits): round half away from zero, then clamp to +-1; 16 bits and above pass through.
TEST_P (BitcrushQuantise, LandsOnTheGridValue)
{
    const auto c = GetParam();
    EXPECT_FLOAT_EQ (BitcrushUnit::quantizeToBits (c.input, c.bits), c.expected)
        << "input " << c.input << " at " << c.bits << " bits";
}

INSTANTIATE_TEST_SUITE_P (
    Table,
    BitcrushQuantise,
    ::testing::Values (QuantiseCase { 0.3f, 8, 0.296875f }, // round(19.2) / 64
                       QuantiseCase { -0.3f, 8, -0.296875f },
                       QuantiseCase { 0.3046875f, 8, 0.3125f }, // 19.5 rounds away from zero to 20/64
                       QuantiseCase { -0.3046875f, 8, -0.3125f },
                       QuantiseCase { 0.1f, 15, 819.0f / 8192.0f }, // step 1/8192
                       QuantiseCase { 0.49f, 2, 0.0f },
                       QuantiseCase { 0.5f, 2, 1.0f },
                       QuantiseCase { -0.5f, 2, -1.0f },
                       QuantiseCase { 0.99f, 1, 0.0f }, // step 2: |x| < 1 becomes 0
                       QuantiseCase { -0.99f, 1, 0.0f },
                       QuantiseCase { 1.0f, 1, 1.0f },
                       QuantiseCase { -1.5f, 1, -1.0f },
                       QuantiseCase { 5.0f, 8, 1.0f }, // clamped to +-1
                       QuantiseCase { -5.0f, 8, -1.0f },
                       QuantiseCase { 1.0e30f, 15, 1.0f }, // huge values stay defined
                       QuantiseCase { -3.0e38f, 4, -1.0f },
                       QuantiseCase { 0.3f, 16, 0.3f }, // no quantisation at 16 bits
                       QuantiseCase { 1.7f, 16, 1.7f }, // and no clamp
                       QuantiseCase { 0.7f, 0, 0.0f })); // fewer than one bit is silence

std::array<float, 4> group (float rateHz, float bits, float wanderPercent, float dryWetPercent)
{
    return { rateHz, bits, wanderPercent, dryWetPercent };
}

struct HoldCase
{
    float sampleRateHz;
    float rateHz;
    int expectedHold;
};
void PrintTo (const HoldCase& c, std::ostream* os) { *os << "rate" << c.rateHz << "Hz_at" << c.sampleRateHz << "Hz"; }

class BitcrushHold : public ::testing::TestWithParam<HoldCase>
{
};

// Without wander every captured input is held for (int)(sampleRate / rate) samples (rate 20..40000 Hz).
TEST_P (BitcrushHold, HoldsEachCaptureForTheRateCount)
{
    const auto c = GetParam();
    BitcrushUnit unit (c.sampleRateHz);
    const auto g = group (c.rateHz, 16.0f, 0.0f, 100.0f);
    unit.updateParameters (g.data());

    const int n = c.expectedHold * 5 + 3;
    for (int i = 0; i < n; ++i)
    {
        const float input = 0.001f * (float) (i + 1);
        const float held = 0.001f * (float) ((i / c.expectedHold) * c.expectedHold + 1);
        const auto out = unit.process (input, -input);
        ASSERT_EQ (out.left, held) << "sample " << i;
        ASSERT_EQ (out.right, -held) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          BitcrushHold,
                          ::testing::Values (HoldCase { 48000.0f, 20000.0f, 2 }, // 2.4 truncated
                                             HoldCase { 48000.0f, 1000.0f, 48 },
                                             HoldCase { 44100.0f, 20000.0f, 2 },
                                             HoldCase { 96000.0f, 7000.0f, 13 },
                                             HoldCase { 192000.0f, 20000.0f, 9 },
                                             HoldCase { 48000.0f, 40000.0f, 1 }, // above half the rate: every sample
                                             HoldCase { 48000.0f, 5.0f, 2400 })); // rate held at 20 Hz

TEST (Bitcrush, EightBitsQuantiseTheHeldSample)
{
    BitcrushUnit unit (48000.0f);
    const auto g = group (24000.0f, 8.0f, 0.0f, 100.0f); // hold 2
    unit.updateParameters (g.data());
    const std::array<float, 4> input { 0.3f, 0.9f, -0.3f, 0.1f };
    const std::array<float, 4> expected { 0.296875f, 0.296875f, -0.296875f, -0.296875f };
    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_EQ (unit.process (input[i], input[i]).left, expected[i]) << "sample " << i;
}

TEST (Bitcrush, OneBitLeavesOnlyMinusOneZeroAndOne)
{
    BitcrushUnit unit (48000.0f);
    const auto g = group (48000.0f, 1.0f, 0.0f, 100.0f); // hold 1
    unit.updateParameters (g.data());
    const std::array<float, 5> input { 0.9f, 1.0f, -1.2f, -0.999f, 0.0f };
    const std::array<float, 5> expected { 0.0f, 1.0f, -1.0f, 0.0f, 0.0f };
    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_EQ (unit.process (input[i], input[i]).right, expected[i]) << "sample " << i;
}

// Dry/wet 0 passes the input bit for bit, while the hold counters keep running: the sample heard
// when the mix opens is the one captured on the hold grid (every 4th sample at 12 kHz / 48 kHz).
TEST (Bitcrush, DryWetZeroIsTheInputAndCountersKeepRunning)
{
    BitcrushUnit unit (48000.0f);
    std::vector<float> input;
    for (int i = 0; i < 4001; ++i)
        input.push_back (0.7f * std::sin (0.0123f * (float) i * (float) i));

    auto g = group (12000.0f, 16.0f, 0.0f, 0.0f);
    unit.updateParameters (g.data());
    for (int i = 0; i < 4002; ++i)
    {
        const float x = input[(size_t) (i % 4001)];
        const auto out = unit.process (x, -x);
        ASSERT_EQ (out.left, x) << "sample " << i;
        ASSERT_EQ (out.right, -x) << "sample " << i;
    }
    // 4002 samples processed: captures at 0, 4, ..., 4000; the next two samples still hold sample 4000's value.
    g = group (12000.0f, 16.0f, 0.0f, 100.0f);
    unit.updateParameters (g.data());
    EXPECT_EQ (unit.process (0.5f, 0.5f).left, input[(size_t) (4000 % 4001)]);
    EXPECT_EQ (unit.process (0.5f, 0.5f).left, input[(size_t) (4000 % 4001)]);
    EXPECT_EQ (unit.process (0.25f, 0.5f).left, 0.25f); // next capture
}

// Full wander moves the rate between 0.5 and 1.5 times RATE: at 48 kHz and 10 kHz the hold lengths
// stay within (int)(48000 / 15000) = 3 .. (int)(48000 / 5000) = 9 samples, and the drift does move them.
TEST (Bitcrush, WanderKeepsHoldLengthsInsideItsRange)
{
    BitcrushUnit unit (48000.0f);
    const auto g = group (10000.0f, 16.0f, 100.0f, 100.0f);
    unit.updateParameters (g.data());
    int minRun = 1 << 30, maxRun = 0, run = 0;
    float previous = -1.0f;
    bool firstRun = true;
    for (int i = 0; i < 48000 * 10; ++i)
    {
        const float x = (float) (i % 1000) * 0.001f; // changes every sample, so a new capture shows
        const float out = unit.process (x, x).left;
        if (out != previous && i > 0)
        {
            if (! firstRun)
            {
                minRun = std::min (minRun, run);
                maxRun = std::max (maxRun, run);
            }
            firstRun = false;
            run = 0;
        }
        previous = out;
        ++run;
    }
    EXPECT_GE (minRun, 3);
    EXPECT_LE (maxRun, 9);
    EXPECT_LT (minRun, maxRun);
}
} // namespace
