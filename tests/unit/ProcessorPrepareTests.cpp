// What preparing the processor again keeps, resets and reports: the latency the host is told, the
// delay rings and gain ramps across a re-prepare, and a session that starts bypassed.
#include "ProcessorTestRig.h"

#include <gtest/gtest.h>

using namespace processor_rig;
using namespace ParamIndex;

namespace
{
constexpr int block = 512;
} // namespace

// ---- latency report across a re-prepare -------------------------------------------------------------------

struct ReprepareLatencyCase
{
    const char* label;
    double newRate;
    float lookaheadMsBeforeReprepare;
    int expected;
};
void PrintTo (const ReprepareLatencyCase& c, std::ostream* os) { *os << c.label; }

class ProcessorReprepareLatency : public ::testing::TestWithParam<ReprepareLatencyCase>
{
};

// Oracle: prepareToPlay reports lround(lookahead ms x rate / 1000) samples, and the message-thread
// timer must not replace it with the latency of the last block processed before the re-prepare.
TEST_P (ProcessorReprepareLatency, ReprepareReportIsNotUndoneByTheTimer)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, 48000.0, block);
    rig.run (constant (block, 0.0f), { block });
    ASSERT_EQ (pumpUntilLatency (*rig, 480), 480);

    rig.set (TD_LOOKAHEAD, c.lookaheadMsBeforeReprepare);
    rig.reprepare (c.newRate, block);
    EXPECT_EQ (rig->getLatencySamples(), c.expected);

    pumpMessages (200);
    EXPECT_EQ (rig->getLatencySamples(), c.expected);

    rig.run (constant (block, 0.0f), { block });
    pumpMessages (100);
    EXPECT_EQ (rig->getLatencySamples(), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorReprepareLatency,
                          ::testing::Values (ReprepareLatencyCase { "NewRate96k", 96000.0, 10.0f, 960 },
                                             ReprepareLatencyCase { "NewRate44k", 44100.0, 10.0f, 441 },
                                             ReprepareLatencyCase { "SameRateLookahead5ms", 48000.0, 5.0f, 240 }),
                          [] (const auto& info) { return std::string (info.param.label); });

// ---- what a re-prepare keeps --------------------------------------------------------------------------------

// Oracle: an impulse still inside the 480-sample delay ring when the host re-prepares at the same
// rate with a smaller block comes out exactly 480 samples after it went in; at a new rate the rings
// are cleared and it is gone.
TEST (ProcessorReprepare, SameRateKeepsTheDelayRingsNewRateClearsThem)
{
    for (const bool sameRate : { true, false })
    {
        SCOPED_TRACE (sameRate ? "same rate" : "new rate");
        Rig rig (BuildVariant::Effect, 48000.0, block);
        Signal first ((size_t) block * 4, 0.0f);
        const size_t at = first.size() - 100;
        first[at] = 0.5f;
        rig.run (first, { block });

        rig.reprepare (sameRate ? 48000.0 : 44100.0, 256);
        const auto out = rig.run (constant (1024, 0.0f), { 256 });
        const size_t expectedAt = 480 - 100;
        EXPECT_NEAR (out[0][expectedAt], sameRate ? 0.5f : 0.0f, 1.0e-6f);
        EXPECT_NEAR (out[1][expectedAt], sameRate ? 0.5f : 0.0f, 1.0e-6f);
    }
}

// Oracle: the output gain smoother (coefficient exp(-20 / rate)) keeps ramping across a same-rate
// re-prepare, so the first sample after it is between the last ramped value and the +6 dB target;
// a new rate rebuilds it and starts it at the target, 0.5 x 10^(6 / 20).
TEST (ProcessorReprepare, OutputGainRampContinuesOnlyAtTheSameRate)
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

        rig.reprepare (sameRate ? 48000.0 : 96000.0, 256);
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

// Oracle: a session that starts bypassed with a lookahead of 5 ms delays its bypassed output by
// 240 samples at 48 kHz, the latency the host was told, and the timer keeps reporting 240.
TEST (ProcessorBypassStart, BypassedSessionUsesTheCurrentLookahead)
{
    Rig rig (BuildVariant::Effect, 44100.0, block);
    rig.set (TD_LOOKAHEAD, 5.0f);
    rig.set (GLOBAL_BYPASS, 1.0f);
    rig.reprepare (48000.0, block); // a new rate builds a new detector
    EXPECT_EQ (rig->getLatencySamples(), 240);
    std::vector<float> impulse ((size_t) (4 * block), 0.0f);
    impulse[100] = 1.0f; // after the 64-sample fade-in of a new instance
    const auto out = rig.run (impulse, { block });
    EXPECT_FLOAT_EQ (out[0][100 + 240], 1.0f);
    pumpMessages (100);
    EXPECT_EQ (rig->getLatencySamples(), 240);
}
