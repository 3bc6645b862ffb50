#include <processor/dsp/LaneGainStage.h>
#include <parameters/ParameterIndices.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using vortane::dsp::LaneGainStage;

namespace
{
constexpr double fs = 48000.0;

struct LaneGainFixture : public ::testing::Test
{
    std::array<float, 364> snapshot {};
    juce::AudioBuffer<float> buffer { 2, 512 };

    void fill (float v)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), v, buffer.getNumSamples());
    }
    void setGainDb (int laneNumber, float db) { snapshot[(size_t) ParamIndex::lane (laneNumber - 1, ParamIndex::Lane::GAIN)] = db; }
};
} // namespace

// Each stage reads its own lane's gain: with only LANE_2_GAIN at -6 dB, lane 2 settles at
// 10^(-6/20) = 0.501187 and lanes 1 and 3 stay at 1.
TEST_F (LaneGainFixture, LaneNumberSelectsGainParameter)
{
    setGainDb (2, -6.0f);
    for (int laneNumber = 1; laneNumber <= 3; ++laneNumber)
    {
        LaneGainStage stage (fs, 2, laneNumber);
        for (int block = 0; block < 200; ++block) // 2.1 s, 43 time constants
        {
            fill (1.0f);
            stage.process (buffer, 1.0f, snapshot.data());
        }
        // In float the ramp comes to rest about 1200 ulps (7e-5, 0.001 dB) short of its target,
        // where (value - target) x c rounds back to itself.
        const float expected = laneNumber == 2 ? 0.501187f : 1.0f;
        EXPECT_NEAR (buffer.getSample (0, 511), expected, 1.0e-4f) << laneNumber;
        EXPECT_NEAR (buffer.getSample (1, 511), expected, 1.0e-4f) << laneNumber;
    }
}

// A fade of 0.5 halves the smoothed signal for the whole block.
TEST_F (LaneGainFixture, HalfFadeHalvesTheBlock)
{
    LaneGainStage stage (fs, 2, 1);
    fill (0.8f);
    stage.process (buffer, 0.5f, snapshot.data());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ (buffer.getSample (ch, i), 0.4f);
    EXPECT_EQ (stage.getFade(), 0.5f);
}

// Muted blocks are silent and leave the smoother where it was; when the lane returns, its gain
// continues from that value.
TEST_F (LaneGainFixture, MutedLaneResumesFromItsGain)
{
    LaneGainStage stage (fs, 2, 3);
    setGainDb (3, -15.0f);
    fill (1.0f);
    stage.process (buffer, 1.0f, snapshot.data());
    const float heldGain = stage.getSmoother().getValue();
    ASSERT_LT (heldGain, 1.0f);

    for (int block = 0; block < 5; ++block)
    {
        fill (1.0f);
        stage.process (buffer, 0.0f, snapshot.data());
        EXPECT_TRUE (buffer.hasBeenCleared());
        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
        EXPECT_EQ (stage.getSmoother().getValue(), heldGain);
    }

    fill (1.0f);
    stage.process (buffer, 1.0f, snapshot.data());
    EXPECT_FALSE (buffer.hasBeenCleared());
    const double c = std::exp (-20.0 / fs);
    const double target = std::pow (10.0, -15.0 / 20.0);
    EXPECT_NEAR (buffer.getSample (0, 0), target + (heldGain - target) * c, 1.0e-6);
}

// Only the first maxChannels channels are processed.
TEST_F (LaneGainFixture, ChannelsBeyondMaximumAreUntouched)
{
    juce::AudioBuffer<float> three (3, 64);
    for (int ch = 0; ch < 3; ++ch)
        juce::FloatVectorOperations::fill (three.getWritePointer (ch), 1.0f, 64);
    LaneGainStage stage (fs, 2, 1);
    stage.process (three, 0.25f, snapshot.data());
    EXPECT_FLOAT_EQ (three.getSample (0, 10), 0.25f);
    EXPECT_FLOAT_EQ (three.getSample (1, 10), 0.25f);
    EXPECT_EQ (three.getSample (2, 10), 1.0f);
}

// A NaN or Inf sample in the lane comes out as 0; the next block is scaled normally.
TEST_F (LaneGainFixture, NonFiniteSamplesThenNormal)
{
    LaneGainStage stage (fs, 2, 1);
    fill (1.0f);
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 4, std::numeric_limits<float>::infinity());
    stage.process (buffer, 1.0f, snapshot.data());
    EXPECT_EQ (buffer.getSample (0, 3), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 4), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 5), 1.0f);

    fill (0.5f);
    stage.process (buffer, 1.0f, snapshot.data());
    EXPECT_EQ (buffer.getSample (0, 100), 0.5f);
}
