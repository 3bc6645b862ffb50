#include <processor/dsp/GainSmoother.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using vortane::dsp::GainSmoother;

namespace
{
// Runs a constant 1.0 signal through the smoother in blocks and returns the per-sample gains.
std::vector<float> rampOf (GainSmoother& s, int totalSamples, int blockSize, float target)
{
    std::vector<float> out ((size_t) totalSamples, 1.0f);
    for (int start = 0; start < totalSamples; start += blockSize)
    {
        float* channel = out.data() + start;
        s.process (&channel, std::min (blockSize, totalSamples - start), 1, target);
    }
    return out;
}
} // namespace

TEST (GainSmoother, CoefficientIsFiftyMillisecondTimeConstant)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        GainSmoother s;
        s.init (fs);
        EXPECT_FLOAT_EQ (s.getCoefficient(), (float) std::exp (-20.0 / fs)) << fs;
        EXPECT_EQ (s.getValue(), 1.0f);
    }
    GainSmoother unprepared;
    unprepared.init (0.0);
    EXPECT_EQ (unprepared.getCoefficient(), 0.0f); // no smoothing rather than a division by zero
}

// A step from 0 dB to -15 dB follows target + (1 - target) c^n, sample for sample, whatever the
// block size; after 4.6 time constants (230 ms) 1 % of the step remains.
TEST (GainSmoother, StepFollowsOnePoleRampAtAnyBlockSize)
{
    const double fs = 48000.0;
    const float target = std::pow (10.0f, -15.0f / 20.0f);
    const int total = (int) (0.3 * fs);

    GainSmoother reference;
    reference.init (fs);
    const double c = reference.getCoefficient(); // the float coefficient the ramp really uses
    const auto perSample = rampOf (reference, total, 1, target);
    for (int n : { 0, 1, 100, 2400, 11040 })
        EXPECT_NEAR (perSample[(size_t) n], target + (1.0 - target) * std::pow (c, n + 1), 5.0e-5) << n; // float rounding over the ramp

    const int at230Ms = (int) (0.230 * fs) - 1;
    EXPECT_NEAR ((perSample[(size_t) at230Ms] - target) / (1.0 - target), 0.01, 0.0005);

    for (const int blockSize : { 17, 512, 4096 })
    {
        GainSmoother s;
        s.init (fs);
        const auto blocks = rampOf (s, total, blockSize, target);
        ASSERT_EQ (blocks, perSample) << "block size " << blockSize;
        EXPECT_EQ (s.getValue(), reference.getValue());
    }
}

TEST (GainSmoother, SetValueSnapsAndEmptyBlockChangesNothing)
{
    GainSmoother s;
    s.init (48000.0);
    s.setValue (0.25f);
    float x = 2.0f;
    float* ch = &x;
    s.process (&ch, 0, 1, 1.0f);
    EXPECT_EQ (s.getValue(), 0.25f);
    EXPECT_EQ (x, 2.0f);

    s.process (&ch, 1, 1, 0.25f);
    EXPECT_EQ (x, 0.5f); // already at its target: exactly 0.25 x 2
}

// A non-finite target holds the ramp where it is; a non-finite sample comes out as 0 and the
// samples after it are scaled normally.
TEST (GainSmoother, NonFiniteTargetAndSamples)
{
    GainSmoother s;
    s.init (48000.0);
    s.setValue (0.5f);
    s.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (s.getValue(), 0.5f);

    float block[4] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0f, -2.0f };
    float* ch = block;
    s.process (&ch, 4, 1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (block[0], 0.0f);
    EXPECT_EQ (block[1], 0.0f);
    EXPECT_EQ (block[2], 0.5f);
    EXPECT_EQ (block[3], -1.0f);
    EXPECT_EQ (s.getValue(), 0.5f);
}
