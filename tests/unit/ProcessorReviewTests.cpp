// Processor lifecycle and the detection-EQ monitor: what a re-prepare keeps and reports, and which
// monitor filter the output runs through.
#include "ProcessorTestRig.h"

#include <gtest/gtest.h>

using namespace processor_rig;
using namespace ParamIndex;

namespace
{
constexpr int block = 512;

double toDb (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-30)); }

void pumpMessages (int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

int pumpUntilLatency (PluginProcessor& p, int expected)
{
    for (int i = 0; i < 50 && p.getLatencySamples() != expected; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return p.getLatencySamples();
}

void reprepare (Rig& rig, double rate, int maxBlock)
{
    rig->setRateAndBufferSizeDetails (rate, maxBlock);
    rig->prepareToPlay (rate, maxBlock);
    rig.sampleRate = rate;
    rig.maxBlock = maxBlock;
}

// Magnitude of a second-order TPT high-pass (bilinear with the cutoff prewarped) at a frequency.
double highPassDb (double frequencyHz, double cutoffHz, double q, double rate)
{
    const double pi = juce::MathConstants<double>::pi;
    const double x = std::tan (pi * frequencyHz / rate) / std::tan (pi * cutoffHz / rate);
    return toDb (x * x / std::sqrt ((1.0 - x * x) * (1.0 - x * x) + (x / q) * (x / q)));
}

// Level in dB of the output against the input over the last 0.2 s of a 0.6 s sine at 1 kHz.
double monitorLevelDb (Rig& rig)
{
    const int length = (int) (0.6 * rig.sampleRate);
    const auto in = sine (length, 1000.0, rig.sampleRate, 0.25f);
    const auto out = rig.run (in, { block });
    const size_t from = (size_t) (0.4 * rig.sampleRate);
    return toDb (rms (out[0], from, in.size()) / rms (in, from, in.size()));
}

// One detection-EQ set: its low cut at a frequency with Q 0.707 and 12 dB/oct, the high cut off.
void setLowCut (Rig& rig, int set, bool solo, bool lowCutOn, float cutoffHz)
{
    rig.set (tdFilter (set, TdFilter::MONITOR), solo ? 1.0f : 0.0f);
    rig.set (tdFilter (set, TdFilter::LOW_CUT_ON), lowCutOn ? 1.0f : 0.0f);
    rig.set (tdFilter (set, TdFilter::HIGH_CUT_ON), 0.0f);
    rig.set (tdFilter (set, TdFilter::LOW_CUT_FREQ), cutoffHz);
    rig.set (tdFilter (set, TdFilter::LOW_CUT_Q), 0.707f);
    rig.set (tdFilter (set, TdFilter::LOW_CUT_SLOPE), 1.0f);
}
} // namespace

// ---- latency report across a re-prepare -------------------------------------------------------------------

struct ReprepareLatencyCase
{
    const char* label;
    double newRate;
    float lookaheadMsBeforeReprepare;
    int expected;
};

class ProcessorReviewLatency : public ::testing::TestWithParam<ReprepareLatencyCase>
{
};

// Oracle: prepareToPlay reports lround(lookahead ms x rate / 1000) samples, and the message-thread
// timer must not replace it with the latency of the last block processed before the re-prepare.
TEST_P (ProcessorReviewLatency, ReprepareReportIsNotUndoneByTheTimer)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, 48000.0, block);
    rig.run (constant (block, 0.0f), { block });
    ASSERT_EQ (pumpUntilLatency (*rig, 480), 480);

    rig.set (TD_LOOKAHEAD, c.lookaheadMsBeforeReprepare);
    reprepare (rig, c.newRate, block);
    EXPECT_EQ (rig->getLatencySamples(), c.expected);

    pumpMessages (200);
    EXPECT_EQ (rig->getLatencySamples(), c.expected);

    rig.run (constant (block, 0.0f), { block });
    pumpMessages (100);
    EXPECT_EQ (rig->getLatencySamples(), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorReviewLatency,
                          ::testing::Values (ReprepareLatencyCase { "NewRate96k", 96000.0, 10.0f, 960 },
                                             ReprepareLatencyCase { "NewRate44k", 44100.0, 10.0f, 441 },
                                             ReprepareLatencyCase { "SameRateLookahead5ms", 48000.0, 5.0f, 240 }),
                          [] (const auto& info) { return std::string (info.param.label); });

// ---- what a re-prepare keeps --------------------------------------------------------------------------------

// Oracle: an impulse still inside the 480-sample delay ring when the host re-prepares at the same
// rate with a smaller block comes out exactly 480 samples after it went in; at a new rate the rings
// are cleared and it is gone.
TEST (ProcessorReviewReprepare, SameRateKeepsTheDelayRingsNewRateClearsThem)
{
    for (const bool sameRate : { true, false })
    {
        SCOPED_TRACE (sameRate ? "same rate" : "new rate");
        Rig rig (BuildVariant::Effect, 48000.0, block);
        Signal first ((size_t) block * 4, 0.0f);
        const size_t at = first.size() - 100;
        first[at] = 0.5f;
        rig.run (first, { block });

        reprepare (rig, sameRate ? 48000.0 : 44100.0, 256);
        const auto out = rig.run (constant (1024, 0.0f), { 256 });
        const size_t expectedAt = 480 - 100;
        EXPECT_NEAR (out[0][expectedAt], sameRate ? 0.5f : 0.0f, 1.0e-6f);
        EXPECT_NEAR (out[1][expectedAt], sameRate ? 0.5f : 0.0f, 1.0e-6f);
    }
}

// Oracle: the output gain smoother (coefficient exp(-20 / rate)) keeps ramping across a same-rate
// re-prepare, so the first sample after it is between the last ramped value and the +6 dB target;
// a new rate rebuilds it and starts it at the target, 0.5 x 10^(6 / 20).
TEST (ProcessorReviewReprepare, OutputGainRampContinuesOnlyAtTheSameRate)
{
    const float target = 0.5f * std::pow (10.0f, 6.0f / 20.0f);
    for (const bool sameRate : { true, false })
    {
        SCOPED_TRACE (sameRate ? "same rate" : "new rate");
        Rig rig (BuildVariant::Effect, 48000.0, block);
        rig.set (TD_LOOKAHEAD, 0.0f);
        rig.run (constant (block, 0.5f), { block });
        rig.set (GLOBAL_OUTPUT_GAIN, 6.0f);
        const auto ramp = rig.run (constant (block, 0.5f), { block });
        const float last = ramp[0][block - 1];
        ASSERT_GT (last, 0.5f);
        ASSERT_LT (last, 0.9f * target);

        reprepare (rig, sameRate ? 48000.0 : 96000.0, 256);
        const auto out = rig.run (constant (256, 0.5f), { 256 });
        if (sameRate)
        {
            EXPECT_GT (out[0][0], last);
            EXPECT_LT (out[0][0], 0.9f * target);
        }
        else
        {
            EXPECT_NEAR (out[0][0], target, 1.0e-5f);
        }
    }
}

// ---- detection-EQ monitor -------------------------------------------------------------------------------------

struct MonitorCase
{
    const char* label;
    bool soloA, lowCutA;
    float cutoffA;
    bool soloB, lowCutB;
    float cutoffB;
    float heardCutoffHz; // 0: the output is not filtered
};

class ProcessorReviewMonitor : public ::testing::TestWithParam<MonitorCase>
{
};

// Oracle: with everything else transparent, a 1 kHz sine leaves at the level of the chosen set's
// 12 dB/oct low cut (Q 0.707) at 1 kHz, in dB from the prewarped bilinear response, within 0.05 dB.
TEST_P (ProcessorReviewMonitor, OutputRunsThroughTheChosenSet)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, 48000.0, block);
    setLowCut (rig, 0, c.soloA, c.lowCutA, c.cutoffA);
    setLowCut (rig, 1, c.soloB, c.lowCutB, c.cutoffB);
    const double expected = c.heardCutoffHz > 0.0f ? highPassDb (1000.0, c.heardCutoffHz, 0.707, 48000.0) : 0.0;
    EXPECT_NEAR (monitorLevelDb (rig), expected, 0.05);
}

INSTANTIATE_TEST_SUITE_P (
    Table, ProcessorReviewMonitor,
    ::testing::Values (MonitorCase { "NoSolo", false, true, 1000.0f, false, true, 4000.0f, 0.0f },
                       MonitorCase { "SoloA", true, true, 1000.0f, false, true, 4000.0f, 1000.0f },
                       MonitorCase { "SoloB", false, true, 1000.0f, true, true, 4000.0f, 4000.0f },
                       MonitorCase { "BothSolosAWins", true, true, 1000.0f, true, true, 4000.0f, 1000.0f },
                       MonitorCase { "SoloAWithoutCutsFallsToB", true, false, 1000.0f, true, true, 4000.0f, 4000.0f },
                       MonitorCase { "SoloAWithoutCutsNoB", true, false, 1000.0f, false, true, 4000.0f, 0.0f }),
    [] (const auto& info) { return std::string (info.param.label); });

// Oracle: after the host moves to a new sample rate, the monitor's 1 kHz low cut is still at 1 kHz
// (-3.01 dB for a 1 kHz sine), not at the cutoff its old coefficients give at the new rate.
TEST (ProcessorReviewMonitorRate, CutoffFollowsANewSampleRate)
{
    for (const double newRate : { 96000.0, 44100.0 })
    {
        SCOPED_TRACE (newRate);
        Rig rig (BuildVariant::Effect, 48000.0, block);
        setLowCut (rig, 0, true, true, 1000.0f);
        ASSERT_NEAR (monitorLevelDb (rig), highPassDb (1000.0, 1000.0, 0.707, 48000.0), 0.05);

        reprepare (rig, newRate, block);
        EXPECT_NEAR (monitorLevelDb (rig), highPassDb (1000.0, 1000.0, 0.707, newRate), 0.05);
    }
}
