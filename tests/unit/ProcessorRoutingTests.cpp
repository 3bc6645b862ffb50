// The processor's routing of the three lanes through the effect slots, the sidechain ducking and
// the performance-mode MIDI latches, measured on a processor driven directly.
#include "ProcessorTestRig.h"
#include "processor/dsp/SidechainCompressor.h"

#include <gtest/gtest.h>

using namespace processor_rig;
using namespace ParamIndex;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

double toDb (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-30)); }

// A test signal with steady parts and sharp onsets, so that all three lanes carry something.
Signal busySignal (int length)
{
    auto s = sine (length, 220.0, rate, 0.2f);
    const auto n = noise (length, 0.5f, 7);
    for (int i = 0; i < length; ++i)
    {
        const int phase = i % 9600; // a burst every 200 ms
        if (phase < 480)
            s[(size_t) i] += n[(size_t) i] * (1.0f - (float) phase / 480.0f);
    }
    return s;
}

void setSlotPassThrough (Rig& rig, int slot, FxType type)
{
    rig.set (ParamIndex::slot (slot, Slot::EFFECT), (float) static_cast<int> (type));
    rig.set (ParamIndex::slot (slot, Slot::DRYWET), 0.0f);
}

// A slot whose wet signal is one clean echo 100 ms late (4800 samples at 48 kHz).
void setSlotEcho (Rig& rig, int slot)
{
    rig.set (ParamIndex::slot (slot, Slot::EFFECT), (float) static_cast<int> (FxType::Delay));
    rig.set (ParamIndex::slot (slot, Slot::SYNC), 0.0f);
    rig.set (ParamIndex::slot (slot, Slot::DRYWET), 100.0f);
    rig.set (ParamIndex::slot (slot, Slot::DELAY_FEEDBACK), 0.0f);
    rig.set (ParamIndex::slot (slot, Slot::DELAY_DIFF), 0.0f);
    rig.set (ParamIndex::slot (slot, Slot::DELAY_TIME), 100.0f);
    rig.set (ParamIndex::slot (slot, Slot::DELAY_WIDTH), 0.0f);
}
constexpr int echoSamples = 4800;
// At dry/wet 100 the delay keeps sqrt(1 - 0.98) of its input dry.
constexpr float echoDryShare = 0.141421f;

// Index and value of the largest magnitude in [from, to).
std::pair<int, float> peakIn (const Signal& s, int from, int to)
{
    int at = from;
    for (int i = from; i < to; ++i)
        if (std::abs (s[(size_t) i]) > std::abs (s[(size_t) at]))
            at = i;
    return { at, std::abs (s[(size_t) at]) };
}

Signal impulseAt (int length, int position, float height)
{
    Signal s ((size_t) length, 0.0f);
    s[(size_t) position] = height;
    return s;
}
} // namespace

// ---- routing that must stay transparent ----------------------------------------------------------------

struct TransparentCase
{
    const char* label;
    std::vector<std::pair<int, int>> sends; // (lane 0..2, slot 0..2)
    std::vector<int> passThroughSlots;      // slots set to their effect at dry/wet 0
    FxType type;
};
void PrintTo (const TransparentCase& c, std::ostream* os) { *os << c.label; }

class TransparentRouting : public ::testing::TestWithParam<TransparentCase>
{
};

// Oracle: out[t] = in[t - 480] (10 ms at 48 kHz), within 1e-5, once the effect units' own dry/wet
// smoothing has settled (from 0.5 s on). Two parallel slots on the same signal are averaged, so
// they give 0 dB, not +6 dB.
TEST_P (TransparentRouting, OutputIsTheDelayedInput)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, rate, block);
    for (int slot : c.passThroughSlots)
        setSlotPassThrough (rig, slot, c.type);
    for (auto [lane, slot] : c.sends)
        rig.set (laneSend (lane, slot), 1.0f);

    const int length = (int) rate * 2;
    const auto in = busySignal (length);
    const auto out = rig.run (in, { block });
    ASSERT_EQ (rig.latency(), 480);
    const auto expected = delayedWithStartFade (in, 480);

    EXPECT_LT (maxAbsDifference (out[0], expected, 24000), 1.0e-5f);
    EXPECT_LT (maxAbsDifference (out[1], expected, 24000), 1.0e-5f);
    EXPECT_NEAR (toDb (rms (out[0], 24000, (size_t) length) / rms (expected, 24000, (size_t) length)), 0.0, 0.001);
}

INSTANTIATE_TEST_SUITE_P (
    Table, TransparentRouting,
    ::testing::Values (
        TransparentCase { "NoSends", {}, {}, FxType::Bitcrush },
        TransparentCase { "Lane3ToADryWet0", { { 2, 0 } }, { 0 }, FxType::Bitcrush },
        TransparentCase { "Lane1ToCDryWet0", { { 0, 2 } }, { 2 }, FxType::Overdrive },
        TransparentCase { "AllLanesToADryWet0", { { 0, 0 }, { 1, 0 }, { 2, 0 } }, { 0 }, FxType::Bitcrush },
        TransparentCase { "AllLanesToAAndBAveraged", { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 1, 1 }, { 2, 1 } }, { 0, 1 }, FxType::Bitcrush },
        TransparentCase { "AllLanesToAllSlotsAveraged",
                          { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 1, 1 }, { 2, 1 }, { 0, 2 }, { 1, 2 }, { 2, 2 } },
                          { 0, 1, 2 }, FxType::Waveshaper }),
    [] (const auto& info) { return std::string (info.param.label); });

// Every effect type with a dry/wet control, at dry/wet 0 with every lane sent to slot A, leaves the
// signal as it came. (The repeater has no dry/wet: it always repeats.)
class DryWetZeroPerEffect : public ::testing::TestWithParam<int>
{
};

TEST_P (DryWetZeroPerEffect, IsTransparent)
{
    Rig rig (BuildVariant::Effect, rate, block);
    setSlotPassThrough (rig, 0, static_cast<FxType> (GetParam()));
    for (int lane = 0; lane < 3; ++lane)
        rig.set (laneSend (lane, 0), 1.0f);
    const int length = (int) rate * 2;
    const auto in = busySignal (length);
    const auto out = rig.run (in, { block });
    const auto expected = delayedWithStartFade (in, 480);
    EXPECT_LT (maxAbsDifference (out[0], expected, 24000), 1.0e-4f) << "effect type " << GetParam();
}

INSTANTIATE_TEST_SUITE_P (AllWithDryWet, DryWetZeroPerEffect, ::testing::Values (0, 1, 2, 3, 4, 5, 6, 8));

// ---- flows -------------------------------------------------------------------------------------------------

struct FlowCase
{
    const char* label;
    bool flowAB;
    int echoesExpected; // 1: the impulse comes out 100 ms later through B; 0: straight through A
};
void PrintTo (const FlowCase& c, std::ostream* os) { *os << c.label; }

class FlowIntoB : public ::testing::TestWithParam<FlowCase>
{
};

// Every lane feeds A (dry/wet 0, transparent); B holds a 100 ms echo at dry/wet 100 and no lane
// feeds it. Oracle: with A>B on, B still runs on A's output, so the impulse leaves as the echo at
// 480 + 4800 samples plus only the delay's dry share (0.141421) at 480; with the flow off B is idle
// and the whole impulse leaves at 480.
TEST_P (FlowIntoB, OnlyAFedStillRunsB)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, rate, block);
    setSlotPassThrough (rig, 0, FxType::Bitcrush);
    setSlotEcho (rig, 1);
    for (int lane = 0; lane < 3; ++lane)
        rig.set (laneSend (lane, 0), 1.0f);
    rig.set (FX_FLOW_AB, c.flowAB ? 1.0f : 0.0f);

    const int length = (int) rate;
    const int at = 12000;
    const auto in = impulseAt (length, at, 0.5f);
    const auto out = rig.run (in, { block });

    const int direct = at + 480;
    if (c.echoesExpected == 1)
    {
        EXPECT_NEAR (out[0][(size_t) direct], 0.5f * echoDryShare, 1.0e-5f);
        const auto [peakAt, peak] = peakIn (out[0], direct + 1, length);
        EXPECT_NEAR (peakAt, direct + echoSamples, 1);
        EXPECT_GT (peak, 0.1f);
    }
    else
    {
        const auto [peakAt, peak] = peakIn (out[0], 0, length);
        EXPECT_EQ (peakAt, direct);
        EXPECT_NEAR (peak, 0.5f, 1.0e-5f);
        EXPECT_LT (peakIn (out[0], direct + 1, length).second, 1.0e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, FlowIntoB,
                          ::testing::Values (FlowCase { "FlowOn", true, 1 }, FlowCase { "FlowOff", false, 0 }),
                          [] (const auto& info) { return std::string (info.param.label); });

// ---- sidechain -----------------------------------------------------------------------------------------------

namespace
{
// Key = 0.251189 (-12 dBFS) steady, with short loud bursts that the detector gives to lanes 1 and 2.
Signal keyWithBursts (int length)
{
    Signal s ((size_t) length, 0.251189f);
    const auto n = noise (length, 0.6f, 3);
    for (int i = 0; i < length; ++i)
        if (i % 24000 >= 12000 && i % 24000 < 12240)
            s[(size_t) i] += n[(size_t) i];
    return s;
}
} // namespace

struct SidechainCase
{
    const char* label;
    int masterLane; // 1..3
    float ratio, attackMs, releaseMs;
};
void PrintTo (const SidechainCase& c, std::ostream* os) { *os << c.label; }

class SidechainDucking : public ::testing::TestWithParam<SidechainCase>
{
};

// Multi-output build with every bus on, so the lanes can be read before the routing.
// Oracle: main[j] = master lane[j] + g[j] * (sum of the other lanes)[j], where g is a reference
// compressor (-24 dB threshold, the block's ratio, attack, release) fed the master lane's channel
// mean; the master lane itself is never scaled.
TEST_P (SidechainDucking, OthersFollowTheCompressorMasterUntouched)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::MultiOut, rate, block, true);
    ASSERT_EQ (rig.bufferChannels(), 10);
    rig.set (GLOBAL_SC_MASTER, (float) c.masterLane);
    rig.set (GLOBAL_SC_RATIO, c.ratio);
    rig.set (GLOBAL_SC_ATTACK, c.attackMs);
    rig.set (GLOBAL_SC_RELEASE, c.releaseMs);

    const int length = (int) rate * 2;
    const auto in = keyWithBursts (length);
    const auto out = rig.run (in, { block });

    vortane::dsp::SidechainCompressor reference (rate);
    reference.setRatio (c.ratio);
    reference.setAttack (c.attackMs);
    reference.setRelease (c.releaseMs);
    const int m = c.masterLane - 1;
    float worst = 0.0f, othersPeak = 0.0f;
    for (int j = 0; j < length; ++j)
    {
        const auto lane = [&] (int k, int ch) { return out[(size_t) (2 + 2 * k + ch)][(size_t) j]; };
        const float key = 0.5f * (lane (m, 0) + lane (m, 1));
        const float g = reference.computeGain (key);
        for (int ch = 0; ch < 2; ++ch)
        {
            float others = 0.0f;
            for (int k = 0; k < 3; ++k)
                if (k != m)
                    others += lane (k, ch);
            othersPeak = std::max (othersPeak, std::abs (others));
            worst = std::max (worst, std::abs (out[(size_t) ch][(size_t) j] - (lane (m, ch) + g * others)));
        }
    }
    EXPECT_LT (worst, 1.0e-5f);
    EXPECT_GT (othersPeak, 0.05f) << "the other lanes must carry signal for the test to mean anything";
}

INSTANTIATE_TEST_SUITE_P (
    Table, SidechainDucking,
    ::testing::Values (SidechainCase { "Lane3MasterRatio4", 3, 4.0f, 10.0f, 150.0f },
                       SidechainCase { "Lane3MasterRatio64Fast", 3, 64.0f, 0.1f, 10.0f },
                       SidechainCase { "Lane1MasterRatio2", 1, 2.0f, 1.0f, 1000.0f },
                       SidechainCase { "Lane2MasterRatio8", 2, 8.0f, 50.0f, 100.0f }),
    [] (const auto& info) { return std::string (info.param.label); });

// A steady -12 dBFS key with ratio 4: over = 12 dB, gain = 10^(-0.05 * 9) = 0.354813 (-9 dB). The
// master (lane 3, carrying the whole steady signal) leaves at its own level.
TEST (SidechainGainReport, SteadyKeyAtMinus12dBWithRatio4)
{
    Rig rig (BuildVariant::Effect, rate, block);
    rig.set (GLOBAL_SC_MASTER, 3.0f);
    rig.set (GLOBAL_SC_RATIO, 4.0f);
    const int length = (int) rate * 2;
    const auto in = constant (length, 0.251189f);
    const auto out = rig.run (in, { block });
    EXPECT_NEAR (rig->sidechainGain.load(), 0.354813f, 1.0e-4f);
    EXPECT_NEAR (out[0][(size_t) length - 1], 0.251189f, 1.0e-6f);
    EXPECT_NEAR (out[1][(size_t) length - 1], 0.251189f, 1.0e-6f);
}

struct GainOutsideCase
{
    const char* label;
    bool sends;
    bool bypass;
};
void PrintTo (const GainOutsideCase& c, std::ostream* os) { *os << c.label; }

class SidechainGainOutsideSidechainMode : public ::testing::TestWithParam<GainOutsideCase>
{
};

// After a sidechain block has reported a gain below 1, every block outside sidechain mode reports
// exactly 1.0.
TEST_P (SidechainGainOutsideSidechainMode, IsExactlyOne)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, rate, block);
    rig.set (GLOBAL_SC_MASTER, 3.0f);
    const auto loud = constant (block * 40, 0.5f);
    rig.run (loud, { block });
    ASSERT_LT (rig->sidechainGain.load(), 0.5f);

    rig.set (GLOBAL_SC_MASTER, 0.0f);
    if (c.sends)
        rig.set (laneSend (2, 0), 1.0f);
    if (c.bypass)
        rig.set (GLOBAL_BYPASS, 1.0f);
    rig.run (constant (block, 0.5f), { block });
    EXPECT_EQ (rig->sidechainGain.load(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Table, SidechainGainOutsideSidechainMode,
                          ::testing::Values (GainOutsideCase { "NoSends", false, false },
                                             GainOutsideCase { "WithSends", true, false },
                                             GainOutsideCase { "Bypassed", false, true }),
                          [] (const auto& info) { return std::string (info.param.label); });

// ---- performance-mode MIDI ------------------------------------------------------------------------------

struct MidiCase
{
    const char* label;
    float performanceMode; // the stored switch value; on above one half, as every switch reads
    std::vector<juce::MidiMessage> messages; // all in one block, in order
    std::vector<int> heldBefore;             // latches already held when the block starts
    std::vector<int> heldAfter;              // latch indices (lane - 1) * 3 + slot
};
void PrintTo (const MidiCase& c, std::ostream* os) { *os << c.label; }

class PerformanceMidi : public ::testing::TestWithParam<MidiCase>
{
};

// Oracle: the note map 24 26 28 / 29 31 33 / 35 36 38 -> latches 0..8 on any channel; note-ons
// latch only in performance mode; note-offs (and velocity-0 note-ons) always release.
TEST_P (PerformanceMidi, LatchesFollowTheNoteMap)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, rate, block);
    if (! c.heldBefore.empty())
    {
        rig.set (GLOBAL_PERFORMANCE_MODE, 1.0f);
        rig.run (constant (block, 0.0f), { block },
                 [&] (int, int, juce::MidiBuffer& midi)
                 {
                     static const int notes[] = { 24, 26, 28, 29, 31, 33, 35, 36, 38 };
                     for (int latch : c.heldBefore)
                         midi.addEvent (juce::MidiMessage::noteOn (1, notes[latch], (juce::uint8) 100), 0);
                 });
    }
    rig.set (GLOBAL_PERFORMANCE_MODE, c.performanceMode);
    rig.run (constant (block, 0.0f), { block },
             [&] (int, int, juce::MidiBuffer& midi)
             {
                 int position = 0;
                 for (const auto& message : c.messages)
                     midi.addEvent (message, position++ * 10);
             });
    for (int latch = 0; latch < 9; ++latch)
    {
        const bool expected = std::find (c.heldAfter.begin(), c.heldAfter.end(), latch) != c.heldAfter.end();
        EXPECT_EQ (rig->midiLaneTriggers[(size_t) latch].load() != 0, expected) << "latch " << latch;
    }
}

namespace
{
juce::MidiMessage on (int channel, int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}
juce::MidiMessage off (int channel, int note) { return juce::MidiMessage::noteOff (channel, note); }
// A note-on with velocity 0, built by hand (JUCE's factory would refuse it).
juce::MidiMessage onVelocityZero (int channel, int note)
{
    return juce::MidiMessage (0x90 | (channel - 1), note, 0);
}
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Table, PerformanceMidi,
    ::testing::Values (
        MidiCase { "Note24Channel1", true, { on (1, 24) }, {}, { 0 } },
        MidiCase { "Note26Channel16", true, { on (16, 26) }, {}, { 1 } },
        MidiCase { "AllNineNotes", true,
                   { on (1, 24), on (2, 26), on (3, 28), on (4, 29), on (5, 31), on (6, 33), on (7, 35), on (8, 36), on (9, 38) },
                   {}, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        MidiCase { "NotesOutsideTheMap", true, { on (1, 25), on (1, 60), on (1, 23), on (1, 39), on (1, 0), on (1, 127) }, {}, {} },
        MidiCase { "NoteOnWithPerformanceOff", false, { on (1, 24), on (1, 38) }, {}, {} },
        MidiCase { "NoteOnWithPerformanceAtOneHalfIsOff", 0.5f, { on (1, 24) }, {}, {} },
        MidiCase { "NoteOnWithPerformanceJustAboveOneHalf", 0.51f, { on (1, 24) }, {}, { 0 } },
        MidiCase { "VelocityZeroReleases", true, { onVelocityZero (1, 29) }, { 3, 4 }, { 4 } },
        MidiCase { "VelocityZeroDoesNotLatch", true, { onVelocityZero (1, 24) }, {}, {} },
        MidiCase { "NoteOffReleasesOnAnyChannel", true, { off (11, 36) }, { 7 }, {} },
        MidiCase { "NoteOffWithPerformanceOffStillReleases", false, { off (1, 35) }, { 6, 8 }, { 8 } },
        MidiCase { "OnAndOffInOneBlock", true, { on (1, 31), off (1, 31) }, {}, {} },
        MidiCase { "OffThenOnInOneBlock", true, { off (1, 33), on (1, 33) }, {}, { 5 } },
        MidiCase { "HeldThroughPerformanceOff", false, {}, { 7 }, { 7 } },
        MidiCase { "ControllerAndPitchBendIgnored", true,
                   { juce::MidiMessage::controllerEvent (1, 24, 100), juce::MidiMessage::pitchWheel (1, 24),
                     juce::MidiMessage::aftertouchChange (1, 24, 100) },
                   { 0 }, { 0 } }),
    [] (const auto& info) { return std::string (info.param.label); });

// Latches change while GLOBAL_BYPASS is on too, and the bypassed block hands its MIDI on unchanged;
// a processed block empties it.
TEST (PerformanceMidiBuffer, BypassedBlockKeepsMidiProcessedBlockClearsIt)
{
    Rig rig (BuildVariant::Effect, rate, block);
    rig.set (GLOBAL_PERFORMANCE_MODE, 1.0f);
    rig.set (GLOBAL_BYPASS, 1.0f);
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (on (1, 38), 3);
    rig->processBlock (buffer, midi);
    EXPECT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ (rig->midiLaneTriggers[8].load(), 1);

    rig.set (GLOBAL_BYPASS, 0.0f);
    rig->processBlock (buffer, midi);
    EXPECT_EQ (midi.getNumEvents(), 0);
}

struct HeldNoteCase
{
    const char* label;
    bool performanceMode;
    bool holdNotes;
    bool echoExpected;
};
void PrintTo (const HeldNoteCase& c, std::ostream* os) { *os << c.label; }

class HeldNoteRouting : public ::testing::TestWithParam<HeldNoteCase>
{
};

// Notes 24, 29 and 35 hold every lane's send to A, which is a 100 ms echo at dry/wet 100; no send
// parameter is on. Oracle: while held in performance mode the impulse leaves only as the echo
// (480 + 4800 samples late) and the block's snapshot shows the three sends at 1.0; otherwise it
// leaves dry at 480.
TEST_P (HeldNoteRouting, HeldNotesSendTheLanesThroughTheSlot)
{
    const auto c = GetParam();
    Rig rig (BuildVariant::Effect, rate, block);
    setSlotEcho (rig, 0);
    rig.set (GLOBAL_PERFORMANCE_MODE, c.performanceMode ? 1.0f : 0.0f);

    const int length = (int) rate;
    const int at = 12000;
    const auto in = impulseAt (length, at, 0.5f);
    const auto out = rig.run (in, { block },
                              [&] (int blockIndex, int, juce::MidiBuffer& midi)
                              {
                                  if (blockIndex == 0 && c.holdNotes)
                                      for (int note : { 24, 29, 35 })
                                          midi.addEvent (on (1, note), 0);
                              });
    const int direct = at + 480;
    const auto& snapshot = rig->getParameterSnapshot();
    if (c.echoExpected)
    {
        EXPECT_EQ (snapshot[(size_t) laneSend (0, 0)], 1.0f);
        EXPECT_EQ (snapshot[(size_t) laneSend (1, 0)], 1.0f);
        EXPECT_EQ (snapshot[(size_t) laneSend (2, 0)], 1.0f);
        EXPECT_NEAR (out[0][(size_t) direct], 0.5f * echoDryShare, 1.0e-5f);
        const auto [peakAt, peak] = peakIn (out[0], direct + 1, length);
        EXPECT_NEAR (peakAt, direct + echoSamples, 1);
        EXPECT_GT (peak, 0.1f);
    }
    else
    {
        EXPECT_EQ (snapshot[(size_t) laneSend (2, 0)], 0.0f);
        EXPECT_EQ (peakIn (out[0], 0, length).first, direct);
        EXPECT_NEAR (std::abs (out[0][(size_t) direct]), 0.5f, 1.0e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, HeldNoteRouting,
                          ::testing::Values (HeldNoteCase { "HeldInPerformanceMode", true, true, true },
                                             HeldNoteCase { "NotHeld", true, false, false },
                                             HeldNoteCase { "PerformanceModeOff", false, true, false }),
                          [] (const auto& info) { return std::string (info.param.label); });
