// What a processed block does on its way from the input to the outputs: the detection-EQ monitor
// filter, the fade-in at the start and after a transport jump, the dry part of the mix and the
// bypass, the visualizer feed, and the multi-output buses.
#include "ProcessorTestRig.h"

#include <gtest/gtest.h>

using namespace processor_rig;
using namespace ParamIndex;

namespace
{
constexpr int block = 512;

double toDb (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-30)); }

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
void PrintTo (const MonitorCase& c, std::ostream* os) { *os << c.label; }

class ProcessorMonitor : public ::testing::TestWithParam<MonitorCase>
{
};

// Oracle: with everything else transparent, a 1 kHz sine leaves at the level of the chosen set's
// 12 dB/oct low cut (Q 0.707) at 1 kHz, in dB from the prewarped bilinear response, within 0.05 dB.
TEST_P (ProcessorMonitor, OutputRunsThroughTheChosenSet)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, 48000.0, block);
    setLowCut (rig, 0, c.soloA, c.lowCutA, c.cutoffA);
    setLowCut (rig, 1, c.soloB, c.lowCutB, c.cutoffB);
    const double expected = c.heardCutoffHz > 0.0f ? highPassDb (1000.0, c.heardCutoffHz, 0.707, 48000.0) : 0.0;
    EXPECT_NEAR (monitorLevelDb (rig), expected, 0.05);
}

INSTANTIATE_TEST_SUITE_P (
    Table, ProcessorMonitor,
    ::testing::Values (MonitorCase { "NoSolo", false, true, 1000.0f, false, true, 4000.0f, 0.0f },
                       MonitorCase { "SoloA", true, true, 1000.0f, false, true, 4000.0f, 1000.0f },
                       MonitorCase { "SoloB", false, true, 1000.0f, true, true, 4000.0f, 4000.0f },
                       MonitorCase { "BothSolosAWins", true, true, 1000.0f, true, true, 4000.0f, 1000.0f },
                       MonitorCase { "SoloAWithoutCutsFallsToB", true, false, 1000.0f, true, true, 4000.0f, 4000.0f },
                       MonitorCase { "SoloAWithoutCutsNoB", true, false, 1000.0f, false, true, 4000.0f, 0.0f }),
    [] (const auto& info) { return std::string (info.param.label); });

// Oracle: after the host moves to a new sample rate, the monitor's 1 kHz low cut is still at 1 kHz
// (-3.01 dB for a 1 kHz sine), not at the cutoff its old coefficients give at the new rate.
TEST (ProcessorMonitorRate, CutoffFollowsANewSampleRate)
{
    for (const double newRate : { 96000.0, 44100.0 })
    {
        SCOPED_TRACE (newRate);
        Rig rig (BuildVariant::Effect, 48000.0, block);
        setLowCut (rig, 0, true, true, 1000.0f);
        ASSERT_NEAR (monitorLevelDb (rig), highPassDb (1000.0, 1000.0, 0.707, 48000.0), 0.05);

        rig.reprepare (newRate, block);
        EXPECT_NEAR (monitorLevelDb (rig), highPassDb (1000.0, 1000.0, 0.707, newRate), 0.05);
    }
}

// ---- transport jumps and the input fade-in ------------------------------------------------------------------

namespace
{
struct TestPlayHead final : juce::AudioPlayHead
{
    PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};
} // namespace

struct JumpCase
{
    const char* label;
    int blockSize;
    int stoppedBlocks;     // blocks before playback starts
    int jumpBlock;         // the block whose position jumps (-1: none)
    juce::int64 jumpBy;    // samples added to the position at the jump
    bool expectFade;
};
void PrintTo (const JumpCase& c, std::ostream* os) { *os << c.label; }

class ProcessorTransportJump : public ::testing::TestWithParam<JumpCase>
{
};

// Oracle (no lookahead, so the output is the input): a constant 0.5 leaves as 0.5 x the start fade
// j / 64 of the first 64 samples, and, when the play position jumps by more than
// max(2 x block, 0.05 s) while playing, also x (j / 64) over the 64 samples after the jump.
TEST_P (ProcessorTransportJump, FadesInAfterAJumpOnly)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, 48000.0, c.blockSize);
    rig.set (TD_LOOKAHEAD, 0.0f);
    TestPlayHead head;
    rig->setPlayHead (&head);
    juce::int64 offset = 0;
    const int length = c.blockSize * 40;
    const auto out = rig.run (constant (length, 0.5f), { c.blockSize }, [&] (int index, int start, juce::MidiBuffer&) {
        if (index == c.jumpBlock)
            offset += c.jumpBy;
        head.info.setIsPlaying (index >= c.stoppedBlocks);
        head.info.setTimeInSamples (start + offset);
    });
    rig->setPlayHead (nullptr);

    const int jumpAt = c.expectFade ? c.jumpBlock * c.blockSize : length;
    float worst = 0.0f;
    for (int t = 0; t < length; ++t)
    {
        const float jumpFade = t >= jumpAt && t < jumpAt + 64 ? (float) (t - jumpAt) / 64.0f : 1.0f;
        worst = std::max (worst, std::abs (out[0][(size_t) t] - 0.5f * startFade (t) * jumpFade));
    }
    EXPECT_LT (worst, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (
    Table, ProcessorTransportJump,
    ::testing::Values (JumpCase { "StartFromStopped", 512, 5, -1, 0, false },
                       JumpCase { "JumpOneSecond", 512, 0, 10, 48000, true },
                       JumpCase { "JumpBackwards", 512, 0, 10, -24000, true },
                       JumpCase { "JumpAtToleranceIsNone", 512, 0, 10, 2400, false },
                       JumpCase { "JumpPastTolerance", 512, 0, 10, 2401, true },
                       JumpCase { "JumpWithinTwoBlocksIsNone", 4096, 0, 10, 8192, false },
                       JumpCase { "SixteenSampleBlocksSpanFour", 16, 0, 20, 48000, true }),
    [] (const auto& info) { return std::string (info.param.label); });

// ---- input gain, mix and bypass ------------------------------------------------------------------------------

struct MixCase
{
    const char* label;
    float mixPercent;
};
void PrintTo (const MixCase& c, std::ostream* os) { *os << c.label; }

class ProcessorDryMix : public ::testing::TestWithParam<MixCase>
{
};

// Oracle: with all three lanes muted the wet signal is silent, so once the fades are done
// (25 ms) the output is (1 - mix / 100) x 10^(6 / 20) x the input 480 samples late.
TEST_P (ProcessorDryMix, DryPartCarriesInputGainAndDelayOnly)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, 48000.0, block);
    for (int lane = 0; lane < 3; ++lane)
        rig.set (ParamIndex::lane (lane, Lane::MUTE), 0.0f);
    rig.set (GLOBAL_INPUT_GAIN, 6.0f);
    rig.set (GLOBAL_MIX, c.mixPercent);
    const auto in = sine ((int) (0.5 * 48000.0), 440.0, 48000.0, 0.25f);
    const auto out = rig.run (in, { block });
    const auto expected = delayedWithStartFade (in, 480, (1.0f - c.mixPercent * 0.01f) * std::pow (10.0f, 0.3f));
    EXPECT_LT (maxAbsDifference (out[0], expected, 4800), 1.0e-5f);
    EXPECT_LT (maxAbsDifference (out[1], expected, 4800), 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorDryMix,
                          ::testing::Values (MixCase { "Dry", 0.0f }, MixCase { "Half", 50.0f }, MixCase { "Wet", 100.0f }),
                          [] (const auto& info) { return std::string (info.param.label); });

// Oracle: toggling GLOBAL_BYPASS (blocks 6 to 11) while a sine plays never shifts it in time: at
// every mix the output is the input 480 samples late throughout, with no gap in the dry line.
TEST (ProcessorBypassToggle, TogglingKeepsTheSignalInTime)
{
    for (const float mix : { 0.0f, 50.0f, 100.0f })
    {
        SCOPED_TRACE (mix);
        Rig rig (BuildVariant::Effect, 48000.0, block);
        rig.set (GLOBAL_MIX, mix);
        const auto in = sine (block * 24, 300.0, 48000.0, 0.3f);
        const auto out = rig.run (in, { block }, [&] (int index, int, juce::MidiBuffer&) {
            rig.set (GLOBAL_BYPASS, index >= 6 && index < 12 ? 1.0f : 0.0f);
        });
        const auto expected = delayedWithStartFade (in, 480);
        EXPECT_LT (maxAbsDifference (out[0], expected), 1.0e-5f);
    }
}

// ---- visualizer feed and history from the block -------------------------------------------------------------

// Oracle: every processed sample reaches the feed as the channel mean after the input gain and the
// 480-sample delay: (0.4 + 0.2) / 2 x 10^(6 / 20) x the start fade; bypassed blocks push nothing.
TEST (ProcessorVisualizerFeed, CarriesTheDelayedGainedMeanOfProcessedBlocks)
{
    Rig rig (BuildVariant::Effect, 48000.0, block);
    rig.set (GLOBAL_INPUT_GAIN, 6.0f);
    std::vector<float> stale;
    std::vector<bool> staleHard, staleSoft;
    rig->visualizerFeed.pop (stale, staleHard, staleSoft);

    const int processedBlocks = 4;
    rig.run (constant (block * 6, 0.4f), constant (block * 6, 0.2f), { block }, [&] (int index, int, juce::MidiBuffer&) {
        rig.set (GLOBAL_BYPASS, index >= processedBlocks ? 1.0f : 0.0f);
    });

    std::vector<float> samples;
    std::vector<bool> hard, soft;
    rig->visualizerFeed.pop (samples, hard, soft);
    ASSERT_EQ ((int) samples.size(), processedBlocks * block);
    EXPECT_EQ (hard.size(), samples.size());
    const float gain = std::pow (10.0f, 0.3f);
    for (int t = 0; t < (int) samples.size(); ++t)
    {
        const float expected = t < 480 ? 0.0f : 0.3f * gain * startFade (t - 480);
        ASSERT_NEAR (samples[(size_t) t], expected, 1.0e-6f) << t;
    }
    EXPECT_EQ (rig->sampleHistory.getFill(), processedBlocks * block);
}

// ---- multi-output buses ---------------------------------------------------------------------------------------

// Oracle: with "Lane 1 Pre-FX" and "FX Bus" on and the buses between them off, the FX Bus takes
// buffer channels 4 and 5 right after lane 1's 2 and 3. With lane 2 muted and lane 3 sending to an
// echo in slot A, the main output is lane 1 plus the effect output, so FX Bus = main - lane 1
// sample for sample; without sends the FX Bus stays silent.
TEST (ProcessorOutputBuses, FxBusFollowsTheEnabledBusesBeforeIt)
{
    for (const bool withSends : { true, false })
    {
        SCOPED_TRACE (withSends ? "sends" : "no sends");
        Rig rig (BuildVariant::MultiOut, 48000.0, block);
        using Set = juce::AudioChannelSet;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (Set::stereo());
        for (const auto& set : { Set::stereo(), Set::stereo(), Set::disabled(), Set::disabled(), Set::stereo() })
            layout.outputBuses.add (set);
        ASSERT_TRUE (rig->setBusesLayout (layout));
        rig->prepareToPlay (48000.0, block);
        ASSERT_EQ (rig.bufferChannels(), 6);

        rig.set (ParamIndex::lane (1, Lane::MUTE), 0.0f);
        if (withSends)
        {
            rig.set (ParamIndex::slot (0, Slot::EFFECT), (float) static_cast<int> (FxType::Delay));
            rig.set (ParamIndex::slot (0, Slot::SYNC), 0.0f);
            rig.set (ParamIndex::slot (0, Slot::DRYWET), 100.0f);
            rig.set (ParamIndex::slot (0, Slot::DELAY_TIME), 100.0f);
            rig.set (laneSend (2, 0), 1.0f);
        }
        const auto in = sine (48000, 500.0, 48000.0, 0.3f);
        const auto out = rig.run (in, { block });
        const size_t from = 4800;
        double fxEnergy = 0.0, worst = 0.0;
        for (int c = 0; c < 2; ++c)
            for (size_t t = from; t < in.size(); ++t)
            {
                const float fx = out[(size_t) (4 + c)][t];
                fxEnergy += (double) fx * fx;
                if (withSends)
                    worst = std::max (worst, (double) std::abs (fx - (out[(size_t) c][t] - out[(size_t) (2 + c)][t])));
            }
        if (withSends)
        {
            EXPECT_GT (fxEnergy, 1.0);
            EXPECT_LT (worst, 1.0e-5);
        }
        else
        {
            EXPECT_EQ (fxEnergy, 0.0);
        }
    }
}
