/*
 * Checks an effect engine with three slots, from the parameter snapshot to the output samples. The
 * first tests read slot configurations and live-lane bits from a snapshot, the next ones run a
 * slot processor alone, and the rest drive the whole engine through a fixture that owns the
 * buffers. Expected samples are either worked out by hand or come from a separate slot processor
 * fed with the same input. Effects and sends go into the snapshot, the buffers are sized and then
 * filled, and process() follows; the engine keeps its state between blocks, which several tests
 * depend on.
 */
#include "support/CaseNames.h"

#include <fx/FxEngine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace vortane::fx;
namespace Slot = ParamIndex::Slot;

namespace
{
// Sample counts in these tests rest on this rate: 1 ms is 48 samples.
constexpr float sampleRate = 48000.0f;
constexpr int slotA = 0, slotB = 1, slotC = 2;
// Lane n has the bit 1 << (n - 1), so 7 means that all three lanes are live.
constexpr int lane1 = 1, lane2 = 2, lane3 = 4; // lane bits

// Builds the common starting point: everything not set here is 0, so sends, flows and sync are
// off, and the slots get usable effect settings. Tests then change just what they are about.
ParameterSnapshot makeSnapshot()
{
    ParameterSnapshot s {};
    for (int slot = 0; slot < 3; ++slot)
    {
        const auto set = [&] (int offset, float v) { s[(size_t) ParamIndex::slot (slot, offset)] = v; };
        // Fully wet; tests that need a slot to pass its input unchanged set this to 0.
        set (Slot::DRYWET, 100.0f);
        set (Slot::WAVESHAPER_GAIN, 50.0f);
        set (Slot::WAVESHAPER_FOLD, 1.0f);
        set (Slot::WAVESHAPER_ASYM, 1.0f);
        set (Slot::OVERDRIVE_DRIVE, 50.0f);
        set (Slot::OVERDRIVE_FREQ, 1000.0f);
        set (Slot::OVERDRIVE_TONE, 50.0f);
        set (Slot::BITCRUSH_RATE, 20000.0f);
        set (Slot::BITCRUSH_BITS, 16.0f);
        set (Slot::DELAY_TIME, 1.0f); // 48 samples at 48 kHz
        set (Slot::DELAY_TIME_SYNC, 3.0f);
        set (Slot::REVERB_SIZE, 50.0f);
        set (Slot::REVERB_DECAY, 50.0f);
        set (Slot::CHOP_RATE, 8.0f);
        set (Slot::CHOP_RATE_SYNC, 7.0f);
        set (Slot::CHOP_NUMBER_OF_REPEATS, 1.0f);
    }
    return s;
}

// Drives one engine block by block with owned input and output buffers.
class FxEngineFixture : public ::testing::Test
{
protected:
    // The block size the engines are prepared for. Longer blocks are allowed and tested
    // separately.
    static constexpr int maxBlock = 64;

    // The snapshot holds nothing but floats, so the effect type is stored as one too.
    void setEffect (int slot, FxType type) { snapshot[(size_t) ParamIndex::slot (slot, Slot::EFFECT)] = (float) type; }
    void setSlotValue (int slot, int offset, float v) { snapshot[(size_t) ParamIndex::slot (slot, offset)] = v; }
    // Lanes are numbered from 1 here but from 0 in the parameter index, while slots count from 0
    // in both: setSend (2, slotB, true) sets laneSend (1, 1).
    void setSend (int laneNumber, int slot, bool on)
    {
        snapshot[(size_t) ParamIndex::laneSend (laneNumber - 1, slot)] = on ? 1.0f : 0.0f;
    }
    void setFlows (bool ab, bool bc)
    {
        snapshot[ParamIndex::FX_FLOW_AB] = ab ? 1.0f : 0.0f;
        snapshot[ParamIndex::FX_FLOW_BC] = bc ? 1.0f : 0.0f;
    }

    // Clears inputs and marks and fills the outputs with -99, a value the test signals do not
    // reach, so an unwritten sample shows. Call it before filling the inputs, as it wipes them,
    // and before process().
    void resize (int n)
    {
        for (auto* v : { &inA, &inB, &inC })
        {
            (*v)[0].assign ((size_t) n, 0.0f);
            (*v)[1].assign ((size_t) n, 0.0f);
        }
        outL.assign ((size_t) n, -99.0f);
        outR.assign ((size_t) n, -99.0f);
        marks.assign ((size_t) n, 0);
    }

    // Runs one block of n samples, where n must not exceed the size given to resize(). The mark
    // mask is passed with its full length, and the default tempo of 120 BPM matches the one used
    // by the reference slots.
    void process (FxEngine& engine, int n, int laneBits, double bpm = 120.0)
    {
        engine.process ({ inA[0].data(), inA[1].data() }, { inB[0].data(), inB[1].data() },
                        { inC[0].data(), inC[1].data() }, { outL.data(), outR.data() }, n, snapshot, bpm,
                        marks.data(), (int) marks.size(), laneBits);
    }

    // Kept between process() calls, so a test can change parameters from one block to the next.
    ParameterSnapshot snapshot = makeSnapshot();
    std::vector<float> inA[2], inB[2], inC[2];
    std::vector<float> outL, outR;
    std::vector<std::uint8_t> marks;
};

// A test signal that is never 0 (so a slot carrying it counts as sounding) and never repeats.
float testSignal (int i) { return 0.25f + 0.5f * std::sin (0.05f * (float) i); }

// --- Slot configurations ---------------------------------------------------------------------

TEST (FxSlotConfigTest, EveryEffectMixesWithTheSlotDryWet)
{
    ParameterSnapshot s = makeSnapshot();
    // The slot's own dry/wet is 37 and those of the effects are 90, so a config that took the
    // value from an effect would show up as 90.
    s[(size_t) ParamIndex::slot (slotB, Slot::DRYWET)] = 37.0f;
    for (int offset : { Slot::PITCH_DRYWET, Slot::WAVESHAPER_DRYWET, Slot::OVERDRIVE_DRYWET, Slot::BITCRUSH_DRYWET,
                        Slot::DELAY_DRYWET, Slot::GRAIN_DRYWET, Slot::REVERB_DRYWET, Slot::FLANGER_DRYWET })
        s[(size_t) ParamIndex::slot (slotB, offset)] = 90.0f;
    // An ordinary parameter as a control: it has to come through unchanged while the dry/wet
    // values are replaced.
    s[(size_t) ParamIndex::slot (slotB, Slot::FLANGER_WIDTH)] = 12.5f;

    const auto config = getFxSlotConfig (s, slotB, 7);
    for (int offset : { Slot::PITCH_DRYWET, Slot::WAVESHAPER_DRYWET, Slot::OVERDRIVE_DRYWET, Slot::BITCRUSH_DRYWET,
                        Slot::DELAY_DRYWET, Slot::GRAIN_DRYWET, Slot::REVERB_DRYWET, Slot::FLANGER_DRYWET })
        EXPECT_EQ (config.params[(size_t) fxParam (offset)], 37.0f) << offset;
    EXPECT_EQ (config.params[(size_t) fxParam (Slot::FLANGER_WIDTH)], 12.5f);
    EXPECT_EQ (config.group (FxGroup::REPEATER)[0], 8.0f); // CHOP_RATE heads the repeater group
}

TEST (FxSlotConfigTest, EffectTypeIsRoundedAndClamped)
{
    struct Case
    {
        float value;
        int type;
    };
    // Rounds to the nearest type, 4.6 to 5 and 4.4 to 4, then clamps to -1..9. NaN and infinity
    // both give -1, so infinity is handled as invalid and not clamped to 9 like the large finite
    // value.
    for (const auto c : { Case { 5.0f, 5 }, Case { 4.6f, 5 }, Case { 4.4f, 4 }, Case { 8.0f, 8 }, Case { 1.0e9f, 9 },
                          Case { -1.0e9f, -1 }, Case { std::nanf (""), -1 },
                          Case { std::numeric_limits<float>::infinity(), -1 } })
    {
        ParameterSnapshot s = makeSnapshot();
        s[(size_t) ParamIndex::slot (slotA, Slot::EFFECT)] = c.value;
        EXPECT_EQ (getFxSlotConfig (s, slotA, 7).type, c.type) << c.value;
    }
}

// A routing and the slots it should activate. An empty row in sends means that the lane sends
// nowhere.
struct ActivityCase
{
    const char* name;
    bool sends[3][3]; // [lane][slot]
    bool flowAB, flowBC;
    int laneBits;
    bool active[3];
};
void PrintTo (const ActivityCase& c, std::ostream* os) { *os << c.name; }

class FxSlotActivity : public ::testing::TestWithParam<ActivityCase>
{
};

// A slot is active if a live lane sends to it or if an active slot flows into it.
TEST_P (FxSlotActivity, SendsOfLiveLanesAndFlowsDecide)
{
    const auto c = GetParam();
    ParameterSnapshot s = makeSnapshot();
    for (int lane = 0; lane < 3; ++lane)
        for (int slot = 0; slot < 3; ++slot)
            s[(size_t) ParamIndex::laneSend (lane, slot)] = c.sends[lane][slot] ? 1.0f : 0.0f;
    s[ParamIndex::FX_FLOW_AB] = c.flowAB ? 1.0f : 0.0f;
    s[ParamIndex::FX_FLOW_BC] = c.flowBC ? 1.0f : 0.0f;
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (getFxSlotConfig (s, slot, c.laneBits).active, c.active[slot]) << c.name << " slot " << slot;
}

// With both flows on, lane 1 activates A, A activates B and B activates C. With B>C alone the
// chain does not start, since B is neither fed by a lane nor reached from A, so C stays inactive
// as well.
INSTANTIATE_TEST_SUITE_P (
    FxEngine, FxSlotActivity,
    ::testing::Values (
        ActivityCase { "lane 1 to A", { { 1, 0, 0 }, {}, {} }, false, false, lane1, { 1, 0, 0 } },
        ActivityCase { "send of a lane that is not live", { { 1, 0, 0 }, {}, {} }, false, false, lane2, { 0, 0, 0 } },
        ActivityCase { "A>B with only A fed", { { 1, 0, 0 }, {}, {} }, true, false, lane1, { 1, 1, 0 } },
        ActivityCase { "both flows chain A into C", { { 1, 0, 0 }, {}, {} }, true, true, lane1, { 1, 1, 1 } },
        ActivityCase { "B>C without A>B", { { 1, 0, 0 }, {}, {} }, false, true, lane1, { 1, 0, 0 } },
        ActivityCase { "lane 3 to C", { {}, {}, { 0, 0, 1 } }, false, false, lane3, { 0, 0, 1 } }));

// Fades, sends and served lanes, together with the lane bits that should result.
struct LiveLaneCase
{
    const char* name;
    float fades[3];
    bool lane2Sends;
    // Bits of the lanes this engine serves; others must not appear in the result even if they are
    // audible and send.
    int served;
    int expectedBits;
};
void PrintTo (const LiveLaneCase& c, std::ostream* os) { *os << c.name; }

class LiveFeedingLanes : public ::testing::TestWithParam<LiveLaneCase>
{
};

// A lane fading out after a mute or solo still feeds its slots until its fade reaches 0.
TEST_P (LiveFeedingLanes, LaneIsLiveWhileItsFadeIsAboveZero)
{
    const auto c = GetParam();
    ParameterSnapshot s = makeSnapshot();
    // Lane 1 feeds A and lane 3 feeds B in all cases; lane 2 feeds C if the case says so.
    s[(size_t) ParamIndex::laneSend (0, slotA)] = 1.0f;
    s[(size_t) ParamIndex::laneSend (1, slotC)] = c.lane2Sends ? 1.0f : 0.0f;
    s[(size_t) ParamIndex::laneSend (2, slotB)] = 1.0f;
    EXPECT_EQ (liveFeedingLaneBits (s, { c.fades[0], c.fades[1], c.fades[2] }, c.served), c.expectedBits) << c.name;
}

// A lane needs a fade above 0, a send and its served bit. Without lane 1 the rest is 2 + 4 = 6,
// without lane 2 it is 1 + 4 = 5. A NaN fade fails any comparison with 0 and so counts as faded
// out.
INSTANTIATE_TEST_SUITE_P (
    FxEngine, LiveFeedingLanes,
    ::testing::Values (LiveLaneCase { "all audible", { 1, 1, 1 }, true, 7, 7 },
                       LiveLaneCase { "lane 1 fading out", { 0.15f, 1, 1 }, true, 7, 7 },
                       LiveLaneCase { "lane 1 faded to 0", { 0, 1, 1 }, true, 7, 6 },
                       LiveLaneCase { "lane 2 without sends", { 1, 1, 1 }, false, 7, 5 },
                       LiveLaneCase { "only lane 1 served", { 1, 1, 1 }, true, lane1, 1 },
                       LiveLaneCase { "NaN fade is not live", { std::nanf (""), 1, 1 }, true, 7, 6 }));

// --- Slot processor --------------------------------------------------------------------------

TEST (FxSlotProcessorTest, BlockEffectAndUnknownTypesReturnTheInputs)
{
    FxSlotProcessor slot (sampleRate);
    // These types are not rendered sample by sample in process(), whether they are block effects
    // or out of range. The inputs must come back bit for bit, hence the exact comparison.
    for (const int type : { 5, 6, 7, 9, -1, 1000 })
    {
        FxSlotConfig config;
        config.type = type;
        config.active = true;
        const auto y = slot.process (0.3f, -0.7f, config, 120.0);
        EXPECT_EQ (y.left, 0.3f) << type;
        EXPECT_EQ (y.right, -0.7f) << type;
    }
}

TEST (FxSlotProcessorTest, GrainHearsTheChannelAverage)
{
    FxSlotProcessor slot (sampleRate);
    ParameterSnapshot s = makeSnapshot();
    s[(size_t) ParamIndex::slot (slotA, Slot::EFFECT)] = (float) FxType::Grain;
    // At dry/wet 0 only the dry part is heard, which makes the mono sum visible without any
    // grains.
    s[(size_t) ParamIndex::slot (slotA, Slot::DRYWET)] = 0.0f;
    const auto config = getFxSlotConfig (s, slotA, 7);
    // Left only at 1.0: the grain's dry part is the mono sum, 0.5 on both sides.
    const auto y = slot.process (1.0f, 0.0f, config, 120.0);
    EXPECT_FLOAT_EQ (y.left, 0.5f);
    EXPECT_FLOAT_EQ (y.right, 0.5f);
}

// --- Engine ----------------------------------------------------------------------------------

TEST_F (FxEngineFixture, NoActiveSlotOutputsTheSumOfTheInputs)
{
    // The arguments are sample rate, largest prepared block and channel count.
    FxEngine engine (sampleRate, maxBlock, 2);
    resize (maxBlock);
    for (int i = 0; i < maxBlock; ++i)
    {
        // A and B carry signal on the left and C on the right: left must be 0.1 + 0.2 = 0.3 and
        // right 0.4, so mixed-up channels would show as well as a missing input.
        inA[0][(size_t) i] = 0.1f;
        inB[0][(size_t) i] = 0.2f;
        inC[1][(size_t) i] = 0.4f;
    }
    setSend (1, slotA, true); // lane 1 sends but is not live
    process (engine, maxBlock, lane2 | lane3);
    for (int i = 0; i < maxBlock; ++i)
    {
        ASSERT_FLOAT_EQ (outL[(size_t) i], 0.3f);
        ASSERT_FLOAT_EQ (outR[(size_t) i], 0.4f);
    }
}

// Combines the engine fixture with a parameter, the effect type put into slot A.
class DryWetZero : public FxEngineFixture, public ::testing::WithParamInterface<FxType>
{
};

// One lane into A at dry/wet 0: the output is the input, sample for sample.
TEST_P (DryWetZero, SlotAtDryWetZeroGivesTheInput)
{
    FxEngine engine (sampleRate, maxBlock, 2);
    setEffect (slotA, GetParam());
    setSlotValue (slotA, Slot::DRYWET, 0.0f);
    setSend (1, slotA, true);
    resize (maxBlock);
    // Several blocks in a row, so that state carried from one to the next could not alter the
    // signal unnoticed.
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < maxBlock; ++i)
        {
            inA[0][(size_t) i] = testSignal (block * maxBlock + i);
            // The right channel is the negated left one, so swapped or merged channels fail.
            inA[1][(size_t) i] = -testSignal (block * maxBlock + i);
        }
        process (engine, maxBlock, lane1);
        for (int i = 0; i < maxBlock; ++i)
        {
            ASSERT_FLOAT_EQ (outL[(size_t) i], inA[0][(size_t) i]) << block << ":" << i;
            ASSERT_FLOAT_EQ (outR[(size_t) i], inA[1][(size_t) i]) << block << ":" << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (FxEngine, DryWetZero,
                          ::testing::Values (FxType::Bitcrush, FxType::Overdrive, FxType::Waveshaper));

TEST_F (FxEngineFixture, TwoParallelSlotsCarryingTheSameSignalAreAveraged)
{
    FxEngine engine (sampleRate, maxBlock, 2);
    // Both slots pass their input unchanged, which leaves the blending of their outputs as the
    // only thing that can change the level.
    for (int slot : { slotA, slotB })
    {
        setEffect (slot, FxType::Waveshaper);
        setSlotValue (slot, Slot::DRYWET, 0.0f);
    }
    setSend (1, slotA, true);
    setSend (2, slotB, true);
    resize (maxBlock);
    for (int i = 0; i < maxBlock; ++i)
        inA[0][(size_t) i] = inA[1][(size_t) i] = inB[0][(size_t) i] = inB[1][(size_t) i] = 0.5f;

    process (engine, maxBlock, lane1 | lane2);
    for (int i = 0; i < maxBlock; ++i)
        ASSERT_FLOAT_EQ (outL[(size_t) i], 0.5f) << "weights 1 and 1, divisor 2: 0.5, not 1.0";

    // B falls silent: its weight decays by 0.993 per sample and A glides back to full level.
    for (int i = 0; i < maxBlock; ++i)
        inB[0][(size_t) i] = inB[1][(size_t) i] = 0.0f;
    // A still delivers 0.5 and B delivers 0, but B's weight remains in the divisor and shrinks
    // slowly, which avoids a jump in level.
    process (engine, maxBlock, lane1 | lane2);
    for (int i : { 0, 10, 63 })
    {
        // The weight has already decayed once at sample 0: there the output is 0.5 / 1.993 =
        // 0.251, at sample 63 it is 0.5 / 1.638 = 0.305, on its way back to 0.5.
        const double weightB = std::pow (0.993, i + 1);
        EXPECT_NEAR (outL[(size_t) i], 0.5 / (1.0 + weightB), 1.0e-4) << i;
    }
}

TEST_F (FxEngineFixture, OneActiveSlotAloneSoundsAtFullLevel)
{
    // A and C have not sounded, so they add nothing to the divisor: 0.5 / 1 stays 0.5.
    FxEngine engine (sampleRate, maxBlock, 2);
    setEffect (slotB, FxType::Waveshaper);
    setSlotValue (slotB, Slot::DRYWET, 0.0f);
    setSend (2, slotB, true);
    resize (maxBlock);
    for (int i = 0; i < maxBlock; ++i)
        inB[0][(size_t) i] = inB[1][(size_t) i] = 0.5f;
    process (engine, maxBlock, lane2);
    for (int i = 0; i < maxBlock; ++i)
        ASSERT_FLOAT_EQ (outL[(size_t) i], 0.5f);
}

// Runs a lone slot processor as the oracle of what a slot should produce for a given input.
std::vector<StereoSample> referenceSlot (const ParameterSnapshot& s, int slot, const std::vector<StereoSample>& input)
{
    FxSlotProcessor reference (sampleRate);
    auto config = getFxSlotConfig (s, slot, 7);
    // Set by hand so that the reference runs whatever the sends and flows in the snapshot say.
    config.active = true;
    // The parameters are loaded once before the first sample; they stay constant over the whole
    // input.
    reference.updateParameters (config);
    std::vector<StereoSample> out;
    // One call per sample without any block borders, so block handling in the engine cannot hide
    // in the expected values.
    for (const auto& x : input)
        out.push_back (reference.process (x.left, x.right, config, 120.0));
    return out;
}

TEST_F (FxEngineFixture, FlowABWithOnlyAFedStillRunsB)
{
    FxEngine engine (sampleRate, maxBlock, 2);
    setEffect (slotA, FxType::Waveshaper);
    // With A transparent, the expected output is that of B alone, fed with the original input.
    setSlotValue (slotA, Slot::DRYWET, 0.0f); // A passes its input
    setEffect (slotB, FxType::Delay);         // B delays by 1 ms
    setSend (1, slotA, true);
    setFlows (true, false);

    const int blocks = 4;
    std::vector<StereoSample> input, engineOut;
    resize (maxBlock);
    for (int block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < maxBlock; ++i)
        {
            const float x = testSignal (block * maxBlock + i);
            inA[0][(size_t) i] = x;
            // Half the left level, so an engine that used one channel for both sides would fail.
            inA[1][(size_t) i] = 0.5f * x;
            input.push_back ({ x, 0.5f * x });
        }
        process (engine, maxBlock, lane1);
        for (int i = 0; i < maxBlock; ++i)
            engineOut.push_back ({ outL[(size_t) i], outR[(size_t) i] });
    }

    // Slot B is checked against a reference that hears the input directly, because A changes
    // nothing.
    const auto expected = referenceSlot (snapshot, slotB, input);
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_FLOAT_EQ (engineOut[i].left, expected[i].left) << i;
        ASSERT_FLOAT_EQ (engineOut[i].right, expected[i].right) << i;
    }
    // The oracle is not the input itself, so a B that never ran would fail above: within the
    // first millisecond the delay has no echo yet and the output differs from the input.
    double differenceFromInput = 0.0;
    // 48 samples are the 1 ms delay time set in makeSnapshot().
    for (size_t i = 0; i < 48; ++i)
        differenceFromInput += std::abs (expected[i].left - input[i].left);
    EXPECT_GT (differenceFromInput, 1.0);
}

// A per-sample effect in A feeding a block effect in B is rendered once before B runs and then
// reused, so A's state advances by one block per block, not two.
TEST_F (FxEngineFixture, UpstreamPerSampleSlotIsProcessedOncePerBlock)
{
    FxEngine engine (sampleRate, maxBlock, 2);
    setEffect (slotA, FxType::Delay);
    setSlotValue (slotA, Slot::DELAY_TIME, 2.5f); // 120 samples: longer than a block, so a second pass would show
    setEffect (slotB, FxType::Reverb);
    // At dry/wet 0 the reverb should mostly hand on what it receives, so an error in A's signal is
    // not buried under a reverb tail.
    setSlotValue (slotB, Slot::DRYWET, 0.0f);
    setSend (1, slotA, true);
    setFlows (true, false);

    // 5 blocks are 320 samples, so the 120-sample echo appears from the second block on and is
    // carried across several block borders.
    const int blocks = 5;
    std::vector<StereoSample> input, engineOut;
    resize (maxBlock);
    for (int block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < maxBlock; ++i)
        {
            const float x = testSignal (block * maxBlock + i);
            inA[0][(size_t) i] = inA[1][(size_t) i] = x;
            input.push_back ({ x, x });
        }
        process (engine, maxBlock, lane1);
        for (int i = 0; i < maxBlock; ++i)
            engineOut.push_back ({ outL[(size_t) i], outR[(size_t) i] });
    }

    // Oracle: A once per sample, then B's reverb over A's output, block by block.
    const auto afterA = referenceSlot (snapshot, slotA, input);
    // The reverb works on blocks, so it is taken from the processor and called directly;
    // referenceSlot() goes through the per-sample path, which returns block effects unprocessed.
    FxSlotProcessor referenceB (sampleRate);
    const auto configB = getFxSlotConfig (snapshot, slotB, 7);
    std::vector<float> l (maxBlock), r (maxBlock);
    for (int block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < maxBlock; ++i)
        {
            l[(size_t) i] = afterA[(size_t) (block * maxBlock + i)].left;
            r[(size_t) i] = afterA[(size_t) (block * maxBlock + i)].right;
        }
        // Processes in place and in pieces of maxBlock, the same division the engine receives.
        referenceB.getReverb().process (l.data(), r.data(), l.data(), r.data(), maxBlock,
                                        configB.group (FxGroup::REVERB), configB.sync, 120.0);
        for (int i = 0; i < maxBlock; ++i)
        {
            const auto& y = engineOut[(size_t) (block * maxBlock + i)];
            ASSERT_FLOAT_EQ (y.left, l[(size_t) i]) << block << ":" << i;
            ASSERT_FLOAT_EQ (y.right, r[(size_t) i]) << block << ":" << i;
        }
    }
}

// Describes what happens to the feeders of slot A in the second of three blocks.
struct UnfedCase
{
    const char* name;
    bool lane2SendsToA;
    // False clears the sends in the snapshot for block 2, which is different from a lane that
    // still sends but is not live.
    bool sendsInBlock2;
    int bitsInBlock2;
    // True if A's delay line must survive the pause unchanged.
    bool expectEchoInBlock3;
};
void PrintTo (const UnfedCase& c, std::ostream* os) { *os << c.name; }

class UnfedSlotReset : public FxEngineFixture, public ::testing::WithParamInterface<UnfedCase>
{
};

// An impulse of 0.1 at sample 60 goes into A's 48-sample delay; A pauses for block 2 and resumes in
// block 3, where the echo would appear at sample 60 + 48 - 64 = 44 unless A was reset.
TEST_P (UnfedSlotReset, SlotWhoseLiveFeedersAllDropOutIsReset)
{
    const auto c = GetParam();
    FxEngine engine (sampleRate, maxBlock, 2);
    setEffect (slotA, FxType::Delay);
    setSend (1, slotA, true);
    setSend (2, slotA, c.lane2SendsToA);
    resize (maxBlock);

    inA[0][60] = inA[1][60] = 0.1f;
    process (engine, maxBlock, c.lane2SendsToA ? (lane1 | lane2) : lane1);
    // Removed again so that the following blocks are silent and any sound in them is the echo.
    inA[0][60] = inA[1][60] = 0.0f;

    const auto savedSnapshot = snapshot;
    if (! c.sendsInBlock2)
    {
        setSend (1, slotA, false);
        setSend (2, slotA, false);
    }
    process (engine, maxBlock, c.bitsInBlock2);
    // Restores the sends, so block 3 runs with the same routing as block 1.
    snapshot = savedSnapshot;

    // The same index serves both blocks. The echo is due at absolute sample 60 + 48 = 108, which
    // is 44 in block 2 if A keeps running; if A stands still for one block, it appears at 44 in
    // block 3 instead.
    const float echoInBlock2 = outL[44];
    process (engine, maxBlock, c.lane2SendsToA ? (lane1 | lane2) : lane1);
    const float echoInBlock3 = outL[44];

    // The echo comes back at 90 % or more of the impulse; a reset slot gives exact 0.
    if (c.expectEchoInBlock3)
    {
        EXPECT_GT (echoInBlock3, 0.09f) << c.name;
    }
    else
    {
        EXPECT_EQ (echoInBlock3, 0.0f) << c.name;
        // With no live lane A is not fed in block 2 and no echo can be expected there. With lane 2
        // live the 0 in block 3 has another reason: the echo was already played in block 2.
        if (c.bitsInBlock2 != 0)
        {
            EXPECT_GT (echoInBlock2, 0.09f) << c.name << ": still fed, so it kept running";
        }
    }
}

// The first two cases both starve A but differ in the cause: sends that are still set while their
// lane is not live lead to a reset, whereas cleared sends freeze the delay line and the echo comes
// out later.
INSTANTIATE_TEST_SUITE_P (
    FxEngine, UnfedSlotReset,
    ::testing::Values (UnfedCase { "only feeder muted: reset", false, true, 0, false },
                       UnfedCase { "no lane sends at all: kept", false, false, 0, true },
                       UnfedCase { "another live lane still sends: kept running", true, true, lane2, false }));

TEST_F (FxEngineFixture, BlockLongerThanPreparedIsProcessedCompletely)
{
    FxEngine engine (sampleRate, maxBlock, 2);
    setEffect (slotA, FxType::Delay);
    setSend (1, slotA, true);
    // 209 samples, which are three full pieces of 64 and a rest of 17, so the last piece is
    // shorter than the others.
    const int n = 3 * maxBlock + 17;
    resize (n); // the output starts at -99 everywhere, so an unwritten tail shows
    std::vector<StereoSample> input;
    for (int i = 0; i < n; ++i)
    {
        inA[0][(size_t) i] = inA[1][(size_t) i] = testSignal (i);
        input.push_back ({ testSignal (i), testSignal (i) });
    }

    process (engine, n, lane1);
    // Oracle: the slot run once per sample over the whole input; the pieces must join seamlessly
    // up to the last sample.
    const auto expected = referenceSlot (snapshot, slotA, input);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_FLOAT_EQ (outL[(size_t) i], expected[(size_t) i].left) << i;
        ASSERT_FLOAT_EQ (outR[(size_t) i], expected[(size_t) i].right) << i;
    }
}

TEST_F (FxEngineFixture, MarksOfALongBlockReachTheRepeaterAtTheirOwnSample)
{
    FxEngine engine (sampleRate, maxBlock, 2);
    setEffect (slotA, FxType::Repeater);
    // 48000 / 50 gives the slice of 960 samples; the capture is 1.2 times as long.
    setSlotValue (slotA, Slot::CHOP_RATE, 50.0f); // slice 960, capture 1152
    setSend (1, slotA, true);
    const int n = 2000;
    resize (n);
    // A ramp whose values are their own sample numbers, so each output sample tells which input
    // sample it came from. Floats hold integers of this size exactly.
    for (int i = 0; i < n; ++i)
        inA[0][(size_t) i] = inA[1][(size_t) i] = (float) i;
    // Sample 150 is 2 * 64 + 22. If the mask were not advanced with the pieces, the mark would be
    // missed or trigger at a wrong sample.
    marks[150] = 1; // in the third 64-sample piece

    process (engine, n, lane1);
    // The repetition replays from the marked sample: output 150 + 1152 + k is input 150 + k.
    for (int k = 240; k < 690; ++k) // up to the end of the 2000-sample block
        ASSERT_EQ (outL[(size_t) (150 + 1152 + k)], (float) (150 + k)) << k;
}

TEST_F (FxEngineFixture, MarksBeyondTheGivenMaskCountAsUnmarked)
{
    FxEngine engine (sampleRate, maxBlock, 2);
    setEffect (slotA, FxType::Repeater);
    setSend (1, slotA, true);
    resize (200);
    for (int i = 0; i < 200; ++i)
        inA[0][(size_t) i] = inA[1][(size_t) i] = (float) i;
    // Shorter than the block of 200 samples. The engine is called directly because the fixture's
    // process() passes its own mask of full length.
    std::vector<std::uint8_t> shortMask (100, 0);
    engine.process ({ inA[0].data(), inA[1].data() }, { inB[0].data(), inB[1].data() },
                    { inC[0].data(), inC[1].data() }, { outL.data(), outR.data() }, 200, snapshot, 120.0,
                    shortMask.data(), (int) shortMask.size(), lane1);
    // Without a mark the repeater stays idle and the slot hands its input through unchanged.
    EXPECT_EQ (engine.getRepeater (slotA).getState(), RepeaterUnit::RepeaterState::Idle);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (outL[(size_t) i], (float) i);
}

TEST_F (FxEngineFixture, HostTempoIsMadeSafeBeforeTheRepeaterSeesIt)
{
    // None of these can serve as a tempo: NaN, zero, a negative value and infinity must all lead
    // to 120 BPM.
    for (const double hostBpm : { std::numeric_limits<double>::quiet_NaN(), 0.0, -120.0,
                                  std::numeric_limits<double>::infinity() })
    {
        // A new engine for each tempo, so a slice length from the previous round cannot satisfy
        // the check.
        FxEngine engine (sampleRate, maxBlock, 2);
        setEffect (slotA, FxType::Repeater);
        setSlotValue (slotA, Slot::SYNC, 1.0f);
        setSlotValue (slotA, Slot::CHOP_RATE_SYNC, 7.0f); // 1/16
        setSend (1, slotA, true);
        resize (maxBlock);
        // The slice length is read after a trigger, so the first sample is marked.
        marks[0] = 1;
        process (engine, maxBlock, lane1, hostBpm);
        // At 120 BPM a quarter note lasts 0.5 s or 24000 samples, so a sixteenth is 24000 / 4 =
        // 6000.
        EXPECT_EQ (engine.getRepeater (slotA).getSliceLength(), 6000) << "1/16 at 120 BPM, host tempo " << hostBpm;
    }
}

TEST_F (FxEngineFixture, NonFiniteInputGivesFiniteOutput)
{
    FxEngine engine (sampleRate, maxBlock, 2);
    setEffect (slotA, FxType::Delay);
    setSend (1, slotA, true);
    resize (maxBlock);
    // The NaN is in the input that feeds slot A, the infinity in one that is not sent to a slot,
    // so the plain sum and the effect path both meet a bad value.
    inA[0][3] = std::numeric_limits<float>::quiet_NaN();
    inB[1][5] = std::numeric_limits<float>::infinity();
    // First without a live lane, where the inputs are summed, then through the delay. A NaN stored
    // in the delay line at sample 3 would return at sample 3 + 48 = 51, still inside the checked
    // block.
    for (int bits : { 0, lane1 })
    {
        process (engine, maxBlock, bits);
        for (int i = 0; i < maxBlock; ++i)
        {
            ASSERT_TRUE (std::isfinite (outL[(size_t) i])) << bits << ":" << i;
            ASSERT_TRUE (std::isfinite (outR[(size_t) i])) << bits << ":" << i;
        }
    }
}

TEST_F (FxEngineFixture, MonoEngineWritesOnlyTheLeftOutput)
{
    // One channel instead of two.
    FxEngine engine (sampleRate, maxBlock, 1);
    setEffect (slotA, FxType::Waveshaper);
    setSlotValue (slotA, Slot::DRYWET, 0.0f);
    setSend (1, slotA, true);
    resize (maxBlock);
    for (int i = 0; i < maxBlock; ++i)
    {
        inA[0][(size_t) i] = 0.25f;
        inA[1][(size_t) i] = 0.75f; // a mono engine never reads the right input
    }
    process (engine, maxBlock, lane1);
    for (int i = 0; i < maxBlock; ++i)
    {
        ASSERT_FLOAT_EQ (outL[(size_t) i], 0.25f);
        // Still the fill value from resize(), so the right buffer was not written, not even with
        // zeros.
        ASSERT_EQ (outR[(size_t) i], -99.0f); // untouched
    }
}

// A choice of flows and one sending lane, with the constant output level they should give.
struct FlowCase
{
    const char* name;
    bool flowAB, flowBC;
    int sendingLane; // lane number 1..3, sending to slot A, B, C respectively
    float expected;
};
void PrintTo (const FlowCase& c, std::ostream* os) { *os << c.name; }

class FlowSums : public FxEngineFixture, public ::testing::WithParamInterface<FlowCase>
{
};

// All three slots are identities (waveshaper at dry/wet 0) on constant inputs a = 0.25,
// b = 0.125, c = 0.0625, so the output shows which inputs each flow adds up and that a chain
// is summed while parallel outputs are blended (a slot that never sounded has weight 0).
TEST_P (FlowSums, FlowsAddUpstreamOutputToTheDownstreamInput)
{
    const auto c = GetParam();
    FxEngine engine (sampleRate, maxBlock, 2);
    for (int slot : { slotA, slotB, slotC })
    {
        setEffect (slot, FxType::Waveshaper);
        setSlotValue (slot, Slot::DRYWET, 0.0f);
    }
    // Lane n sends to slot n, so subtracting 1 turns the lane number into the slot index.
    setSend (c.sendingLane, c.sendingLane - 1, true);
    setFlows (c.flowAB, c.flowBC);
    resize (maxBlock);
    // All three inputs carry signal in each case although a single lane sends, which shows what an
    // unfed slot passes on. The levels are different powers of two, so any sum of them is exact
    // and tells which inputs are in it.
    for (int i = 0; i < maxBlock; ++i)
    {
        inA[0][(size_t) i] = inA[1][(size_t) i] = 0.25f;
        inB[0][(size_t) i] = inB[1][(size_t) i] = 0.125f;
        inC[0][(size_t) i] = inC[1][(size_t) i] = 0.0625f;
    }
    process (engine, maxBlock, 1 << (c.sendingLane - 1));
    for (int i = 0; i < maxBlock; ++i)
    {
        ASSERT_FLOAT_EQ (outL[(size_t) i], c.expected) << c.name << " at " << i;
        ASSERT_FLOAT_EQ (outR[(size_t) i], c.expected) << c.name << " at " << i;
    }
}

// With A>B and B>C, A gives 0.25, B 0.25 + 0.125 = 0.375 and C 0.375 + 0.0625 = 0.4375. An
// inactive slot still passes its raw input along a flow: in the first case A is unfed, yet B hears
// 0.125 + 0.25. That reaches one step: with only C fed, the result is 0.0625 + 0.125 = 0.1875 and
// a is not included.
INSTANTIATE_TEST_SUITE_P (
    FxEngine, FlowSums,
    ::testing::Values (FlowCase { "A>B, only B fed: B hears b + a", true, false, 2, 0.375f },
                       FlowCase { "A>B and B>C, A fed: C(c + B(b + A(a)))", true, true, 1, 0.4375f },
                       FlowCase { "B>C, B fed: C hears c + B(b)", false, true, 2, 0.1875f },
                       FlowCase { "both flows, only C fed: c + b", true, true, 3, 0.1875f },
                       FlowCase { "no flows, only A fed: A alone at full level", false, false, 1, 0.25f }));
} // namespace
