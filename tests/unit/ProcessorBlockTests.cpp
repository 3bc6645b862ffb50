// Block-level behaviour of a processor driven directly: latency changes, blocks beyond the announced
// maximum and bad samples on the bypass paths.
#include "ProcessorTestRig.h"

#include <gtest/gtest.h>

using namespace processor_rig;
using namespace ParamIndex;

namespace
{
int peakPosition (const Signal& s)
{
    return (int) (std::max_element (s.begin(), s.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - s.begin());
}
} // namespace

struct LookaheadCase
{
    const char* label;
    double rate;
    float lookaheadMs;
    int expected;
};
void PrintTo (const LookaheadCase& c, std::ostream* os) { *os << c.label; }

class ProcessorLookahead : public ::testing::TestWithParam<LookaheadCase>
{
};

// Oracle: after a block at the new TD_LOOKAHEAD, the reported latency becomes lround(ms x rate /
// 1000) through the message thread, and an impulse then comes out exactly that late.
TEST_P (ProcessorLookahead, ReportedLatencyAndImpulseDelayMatch)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, c.rate, 512);
    rig.set (TD_LOOKAHEAD, c.lookaheadMs);
    rig.run (constant (512, 0.0f), { 512 });
    EXPECT_EQ (pumpUntilLatency (*rig, c.expected), c.expected);

    const int length = (int) (0.3 * c.rate), at = (int) (0.1 * c.rate) + 5;
    Signal in ((size_t) length, 0.0f);
    in[(size_t) at] = 0.5f;
    const auto out = rig.run (in, { 512 });
    EXPECT_EQ (peakPosition (out[0]), at + c.expected);
    EXPECT_NEAR (out[0][(size_t) (at + c.expected)], 0.5f, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (
    Table, ProcessorLookahead,
    ::testing::Values (LookaheadCase { "Max44k", 44100.0, 20.0f, 882 }, LookaheadCase { "Max48k", 48000.0, 20.0f, 960 },
                       LookaheadCase { "Max96k", 96000.0, 20.0f, 1920 }, LookaheadCase { "None48k", 48000.0, 0.0f, 0 },
                       LookaheadCase { "None96k", 96000.0, 0.0f, 0 },
                       LookaheadCase { "ShorterThanBlock48k", 48000.0, 1.0f, 48 }),
    [] (const auto& info) { return std::string (info.param.label); });

struct LongBlockCase
{
    const char* label;
    int prepared;
    float lookaheadMs;
    std::vector<int> sizes;
};
void PrintTo (const LongBlockCase& c, std::ostream* os) { *os << c.label; }

class ProcessorLongBlocks : public ::testing::TestWithParam<LongBlockCase>
{
};

// Blocks longer than announced, up to twice the maximum, are processed in full. Oracle:
// out[t] = in[t - L] exactly (L = 480 or 960 at 48 kHz), so the delay rings were neither regrown
// nor cleared by them.
TEST_P (ProcessorLongBlocks, UpToTwiceTheMaximumStayAligned)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, 48000.0, c.prepared);
    rig.set (TD_LOOKAHEAD, c.lookaheadMs);
    const int latency = rig.latency();
    const auto in = sine (96000, 187.0, 48000.0, 0.3f);
    const auto out = rig.run (in, c.sizes);
    EXPECT_LT (maxAbsDifference (out[0], delayedWithStartFade (in, latency)), 1.0e-6f);
    EXPECT_LT (maxAbsDifference (out[1], delayedWithStartFade (in, latency)), 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (
    Table, ProcessorLongBlocks,
    ::testing::Values (LongBlockCase { "Small", 512, 10.0f, { 512, 700, 1024, 1 } },
                       LongBlockCase { "LargeMaxDefaultLookahead", 4096, 10.0f, { 4096, 8192, 17 } },
                       LongBlockCase { "LargeMaxLongLookahead", 4096, 20.0f, { 4096, 8192 } },
                       LongBlockCase { "HugeMaxLongLookahead", 8192, 20.0f, { 8192, 16384, 100 } }),
    [] (const auto& info) { return std::string (info.param.label); });

// A block longer than twice the maximum is silent and leaves the delay lines alone. Oracle: that
// block's output is 0; the blocks around it still come out 480 samples late, as if the long
// block's input had never arrived.
TEST (ProcessorLongBlocks, BeyondTwiceTheMaximumIsSilentAndSkipped)
{
    Rig rig (BuildVariant::Effect, 48000.0, 512);
    const auto in = sine (20 * 512 + 1025, 187.0, 48000.0, 0.3f);
    const auto out = rig.run (in, { 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 1025, 512 });
    const size_t longStart = 10 * 512, after = longStart + 1025;
    for (size_t i = longStart; i < after; ++i)
        ASSERT_EQ (out[0][i], 0.0f) << i;
    // After the skipped block the line continues from the last accepted sample.
    for (size_t t = after; t < after + 1024; ++t)
    {
        const size_t source = t - 1025 - 480; // position in the accepted input stream
        const float expected = in[source < longStart ? source : source + 1025];
        ASSERT_NEAR (out[0][t], expected, 1.0e-6f) << t;
    }
}

struct BypassNanCase
{
    const char* label;
    bool hostBypass;
};
void PrintTo (const BypassNanCase& c, std::ostream* os) { *os << c.label; }

class ProcessorBypassBadInput : public ::testing::TestWithParam<BypassNanCase>
{
};

// NaN and infinities arrive while bypassed (blocks 4 and 5), then normal processing resumes with a
// send on, so the delayed samples also run through an effect slot. Oracle: every output sample,
// bypassed or not, is finite, and once the bad samples have left the delay line the output is the
// delayed input again (within 1e-5).
TEST_P (ProcessorBypassBadInput, NeverComesOutNonFinite)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, 48000.0, 512);
    rig.set (laneSend (2, 0), 1.0f);
    rig.set (slot (0, Slot::EFFECT), (float) static_cast<int> (FxType::Overdrive));
    rig.set (slot (0, Slot::DRYWET), 0.0f);
    auto in = sine (40 * 512, 187.0, 48000.0, 0.3f);
    const auto clean = in;
    for (size_t i = 4 * 512; i < 6 * 512; i += 5)
        in[i] = (i / 5) % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();

    auto bypassed = [] (int b) { return b >= 4 && b < 8; };
    Outputs out;
    {
        const int channels = rig.bufferChannels();
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        out.assign ((size_t) channels, Signal (in.size(), 0.0f));
        for (int b = 0; b < 40; ++b)
        {
            for (int ch = 0; ch < channels; ++ch)
                std::copy (in.begin() + b * 512, in.begin() + (b + 1) * 512, buffer.getWritePointer (ch));
            if (! c.hostBypass)
                rig.set (GLOBAL_BYPASS, bypassed (b) ? 1.0f : 0.0f);
            if (c.hostBypass && bypassed (b))
                rig->processBlockBypassed (buffer, midi);
            else
                rig->processBlock (buffer, midi);
            for (int ch = 0; ch < channels; ++ch)
                std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 512, out[(size_t) ch].begin() + b * 512);
        }
    }
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_TRUE (std::isfinite (out[ch][i])) << "channel " << ch << " sample " << i;
    const auto expected = delayedWithStartFade (clean, 480);
    EXPECT_LT (maxAbsDifference (out[0], expected, 16 * 512), 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorBypassBadInput,
                          ::testing::Values (BypassNanCase { "GlobalBypass", false }, BypassNanCase { "HostBypass", true }),
                          [] (const auto& info) { return std::string (info.param.label); });

// A mono layout processes one channel with the same transparency.
TEST (ProcessorMono, MonoLayoutIsTheDelayedInput)
{
    auto processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (mono));
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    const auto in = sine (48000, 187.0, 48000.0, 0.3f);
    Signal out (in.size());
    juce::AudioBuffer<float> buffer (1, 512);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < in.size(); start += 512)
    {
        const int size = (int) std::min<size_t> (512, in.size() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 1, size);
        std::copy (in.begin() + (long) start, in.begin() + (long) start + size, view.getWritePointer (0));
        processor->processBlock (view, midi);
        std::copy (view.getReadPointer (0), view.getReadPointer (0) + size, out.begin() + (long) start);
    }
    EXPECT_LT (maxAbsDifference (out, delayedWithStartFade (in, 480)), 1.0e-6f);
    EXPECT_EQ (processor->peakLevelLeft.load(), processor->peakLevelRight.load());
}
