// processBlock and processBlockBypassed allocate nothing once the first block has run, whatever
// the parameters, effects, routing, MIDI and block sizes do between blocks.
#include "AllocationCounter.h"
#include "MallocCounter.h"
#include "unit/ProcessorTestRig.h"

#include <gtest/gtest.h>

using namespace processor_rig;
using namespace ParamIndex;

namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 512;

// The two numbers overlap: operator new in this binary gets its memory from malloc or
// aligned_alloc, so one new raises both. A malloc count without news points to direct C
// allocation.
struct Counted
{
    std::size_t news = 0, mallocs = 0;
};

// Runs fn with both counters armed for all threads, so an allocation on a background thread during
// the call counts too. Only two integers on the stack are touched between the two disarms, so the
// helper adds nothing to the result.
template <typename Fn>
Counted counted (Fn&& fn)
{
    malloc_counter::arm();
    allocation_counter::arm();
    fn();
    Counted c;
    c.news = allocation_counter::disarm();
    c.mallocs = malloc_counter::disarm();
    return c;
}

// Changes a wide spread of parameters for block b; runs outside the counted region, as the
// message thread or the host's automation would.
void changeParameters (Rig& rig, int b)
{
    // Repeats every seven blocks. At b = 3 it is 0.5 and both gains are 0; at b = 6 it is 1,
    // giving +6 for the input and -6 for the output.
    const float wave = (float) (b % 7) / 6.0f; // 0 .. 1
    rig.set (GLOBAL_INPUT_GAIN, -6.0f + 12.0f * wave);
    rig.set (GLOBAL_OUTPUT_GAIN, 6.0f - 12.0f * wave);
    // 13 and 101 share no factor, so 101 blocks visit every whole value from 0 to 100 in jumps; b
    // = 8 gives 104 % 101 = 3.
    rig.set (GLOBAL_MIX, (float) ((b * 13) % 101));
    rig.set (TD_DETECTION_MODE, (float) (b % 3));
    rig.set (TD_LOOKAHEAD, (float) ((b * 3) % 21));
    rig.set (TD_THRESHOLD_A, -6.0f - 10.0f * wave);
    for (int set = 0; set < 2; ++set)
    {
        // The two sets always hold opposite values and swap every five blocks: set 0 is on in
        // blocks 0 to 4, set 1 in blocks 5 to 9.
        rig.set (tdFilter (set, TdFilter::MONITOR), (b / 5 + set) % 2 == 0 ? 1.0f : 0.0f);
        rig.set (tdFilter (set, TdFilter::LOW_CUT_ON), 1.0f);
        rig.set (tdFilter (set, TdFilter::HIGH_CUT_ON), (b % 2 == 0) ? 1.0f : 0.0f);
        rig.set (tdFilter (set, TdFilter::LOW_CUT_FREQ), 60.0f + 200.0f * wave);
        rig.set (tdFilter (set, TdFilter::LOW_CUT_SLOPE), (float) (b % 10));
        rig.set (tdFilter (set, TdFilter::HIGH_CUT_SLOPE), (float) ((b + 4) % 10));
    }
    for (int lane = 0; lane < 3; ++lane)
    {
        rig.set (ParamIndex::lane (lane, Lane::GAIN), -15.0f + 30.0f * wave);
        // At most one lane is soloed at a time: lane 0 in blocks 0 to 3, none in blocks 4 to 11,
        // then lane 2 in blocks 12 to 15.
        rig.set (ParamIndex::lane (lane, Lane::SOLO), (b / 4 + lane) % 5 == 0 ? 1.0f : 0.0f);
        rig.set (ParamIndex::lane (lane, Lane::MUTE), (b / 6 + lane) % 7 == 0 ? 0.0f : 1.0f);
        rig.set (ParamIndex::lane (lane, Lane::OUT_EQ_ENABLE), 1.0f);
        for (int band = 0; band < 8; ++band)
        {
            rig.set (laneEqBand (lane, band, Lane::Band::ON), 1.0f);
            rig.set (laneEqBand (lane, band, Lane::Band::GAIN), -12.0f + 24.0f * wave);
            rig.set (laneEqBand (lane, band, Lane::Band::SLOPE), (float) ((b + band) % 10));
        }
        // Each lane has exactly one send on, and it moves every three blocks. In block 0 lane 0
        // uses send 0, lane 1 send 2 and lane 2 send 1.
        for (int s = 0; s < 3; ++s)
            rig.set (laneSend (lane, s), ((b / 3 + lane + s) % 3 == 0) ? 1.0f : 0.0f);
    }
    for (int s = 0; s < 3; ++s)
    {
        // All nine effect types pass through every slot, switching every three blocks.
        rig.set (slot (s, Slot::EFFECT), (float) ((b / 3 + 3 * s) % NUM_FX_TYPES));
        // Flips every nine blocks while the nine effects repeat after 27, so an effect meets the
        // other sync state on its next round.
        rig.set (slot (s, Slot::SYNC), (b / 9) % 2 == 0 ? 1.0f : 0.0f);
        rig.set (slot (s, Slot::DRYWET), 100.0f * wave);
    }
    // The different periods bring up all four combinations of the two switches by block 6.
    rig.set (FX_FLOW_AB, (b / 2) % 2 == 0 ? 1.0f : 0.0f);
    rig.set (FX_FLOW_BC, (b / 5) % 2 == 0 ? 1.0f : 0.0f);
    rig.set (GLOBAL_SC_MASTER, (float) ((b / 4) % 4));
    rig.set (GLOBAL_SC_RATIO, 1.0f + 63.0f * wave);
    rig.set (GLOBAL_SC_ATTACK, 0.1f + 99.9f * wave);
    rig.set (GLOBAL_SC_RELEASE, 10.0f + 990.0f * wave);
    rig.set (GLOBAL_PERFORMANCE_MODE, (b / 8) % 2 == 0 ? 1.0f : 0.0f);
    // On for single blocks such as 22 and 45, so both entering and leaving bypass are covered.
    rig.set (GLOBAL_BYPASS, b % 23 == 22 ? 1.0f : 0.0f);
}

struct VariantCase
{
    const char* label;
    BuildVariant variant;
    bool allBuses;
};
// GoogleTest finds this by argument lookup and prints the label instead of the raw bytes of the
// struct.
void PrintTo (const VariantCase& c, std::ostream* os) { *os << c.label; }

class ProcessBlockAllocations : public ::testing::TestWithParam<VariantCase>
{
};
} // namespace

// Oracle: 0 operator-new and 0 malloc-family calls inside processBlock over 400 blocks after one
// warm-up block, with everything above changing between blocks, MIDI notes of the performance map
// arriving, and block sizes from 1 to twice the prepared maximum.
TEST_P (ProcessBlockAllocations, NoneAfterTheFirstBlock)
{
    const auto c = GetParam();
    Rig rig (c.variant, rate, maxBlock, c.allBuses);
    const int channels = rig.bufferChannels();
    // Sized once for the largest block; the views below refer to this memory and own no samples.
    juce::AudioBuffer<float> buffer (channels, 2 * maxBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    // A fixed seed repeats the same noise on each run, so a reported block number can be
    // reproduced.
    juce::Random random (5);
    auto fill = [&] (int size)
    {
        // The first two channels get noise within 0.25 of zero, with three samples in every 97
        // four times louder, up to full scale. Further channels stay silent.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < size; ++i)
                buffer.setSample (ch, i, ch < 2 ? 0.5f * (random.nextFloat() - 0.5f) * (i % 97 < 3 ? 4.0f : 1.0f) : 0.0f);
    };

    fill (maxBlock);
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, maxBlock);
        rig->processBlock (view, midi);
    }

    // 1024 and 700 exceed the prepared 512, and 1024 fills the buffer exactly.
    const int sizes[] = { 512, 1, 17, 1024, 700, 256, 511, 2 };
    static const int notes[] = { 24, 26, 28, 29, 31, 33, 35, 36, 38, 25 };
    Counted total;
    int firstBad = -1;
    for (int b = 0; b < 400; ++b)
    {
        changeParameters (rig, b);
        const int size = sizes[b % 8];
        fill (size);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1 + b % 16, notes[b % 10], (juce::uint8) 90), 0);
        // Names the note number started five blocks earlier: block 5 sends the off for notes[0],
        // 24. It sits on the last sample, which in a one-sample block is also the position of the
        // note-on.
        midi.addEvent (juce::MidiMessage::noteOff (1, notes[(b + 5) % 10]), std::max (0, size - 1));
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, size);
        const auto seen = counted ([&] { rig->processBlock (view, midi); });
        total.news += seen.news;
        total.mallocs += seen.mallocs;
        // Remembers only the first offender for the failure message; the loop goes on so that the
        // totals cover all blocks.
        if (firstBad < 0 && seen.news + seen.mallocs > 0)
            firstBad = b;
        // A run without allocations is no use if the audio breaks, so the first channel must also
        // stay free of NaN and infinity.
        for (int i = 0; i < size; ++i)
            ASSERT_TRUE (std::isfinite (view.getSample (0, i))) << "block " << b;
    }
    EXPECT_EQ (total.news, 0u) << "first allocating block " << firstBad;
    EXPECT_EQ (total.mallocs, 0u) << "first allocating block " << firstBad;
}

// Applies to every TEST_P of this fixture, including the one below. The labels become part of the
// test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P (Variants, ProcessBlockAllocations,
                          ::testing::Values (VariantCase { "Effect", BuildVariant::Effect, false },
                                             VariantCase { "MultiOut", BuildVariant::MultiOut, false },
                                             VariantCase { "MultiOutAllBuses", BuildVariant::MultiOut, true }),
                          [] (const auto& info) { return std::string (info.param.label); });

// Oracle: the host's bypass allocates nothing either, over block sizes up to twice the maximum,
// alternating with processed blocks.
TEST_P (ProcessBlockAllocations, HostBypassAllocatesNothing)
{
    const auto c = GetParam();
    Rig rig (c.variant, rate, maxBlock, c.allBuses);
    const int channels = rig.bufferChannels();
    juce::AudioBuffer<float> buffer (channels, 2 * maxBlock);
    juce::MidiBuffer midi;
    buffer.clear();
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, maxBlock);
        // The warm-up covers processBlock only, so the first bypassed block, b = 0, is already
        // counted.
        rig->processBlock (view, midi);
    }
    const int sizes[] = { 512, 1, 1024, 333 };
    Counted total;
    for (int b = 0; b < 100; ++b)
    {
        rig.set (GLOBAL_INPUT_GAIN, (float) (b % 10) - 5.0f);
        const int size = sizes[b % 4];
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < size; ++i)
                buffer.setSample (ch, i, 0.1f * (float) ((i + b) % 11) - 0.5f);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, size);
        const auto seen = counted (
            [&]
            {
                // Every fifth block is processed. With four sizes in rotation, each size is
                // processed once in 20 blocks: b = 4 uses 512 and b = 9 uses 1.
                if (b % 5 == 4)
                    rig->processBlock (view, midi);
                else
                    rig->processBlockBypassed (view, midi);
            });
        total.news += seen.news;
        total.mallocs += seen.mallocs;
    }
    EXPECT_EQ (total.news, 0u);
    EXPECT_EQ (total.mallocs, 0u);
}

// Large prepared blocks: a block of twice the maximum with the longest lookahead fits the delay
// rings as prepared, so it allocates nothing either.
TEST (ProcessBlockAllocationsLargeBlocks, TwiceALargeMaximum)
{
    Rig rig (BuildVariant::Effect, rate, 4096);
    // Set before the warm-up block, so that work caused by the change falls outside the count.
    rig.set (TD_LOOKAHEAD, 20.0f);
    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    buffer.clear();
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 4096);
        rig->processBlock (view, midi);
    }
    Counted total;
    for (int b = 0; b < 6; ++b)
    {
        // Only channel 0 is refilled; channel 1 carries on with what the previous block left
        // there.
        for (int i = 0; i < 8192; ++i)
            buffer.setSample (0, i, 0.01f * (float) (i % 50));
        const auto seen = counted ([&] { rig->processBlock (buffer, midi); });
        total.news += seen.news;
        total.mallocs += seen.mallocs;
    }
    EXPECT_EQ (total.news, 0u);
    EXPECT_EQ (total.mallocs, 0u);
}

// The malloc counter must see JUCE's buffer allocations, or the tests above prove nothing.
TEST (MallocCounter, SeesAudioBufferAllocationsWhileArmed)
{
    malloc_counter::arm();
    juce::AudioBuffer<float> b (2, 1000);
    const auto seen = malloc_counter::disarm();
    // How many calls JUCE makes for one buffer is its own affair, so one is enough.
    EXPECT_GE (seen, 1u);
    malloc_counter::arm();
    // Clearing writes to memory the buffer already holds, so the count must stay at zero after
    // arming again.
    b.clear();
    EXPECT_EQ (malloc_counter::disarm(), 0u);
}
