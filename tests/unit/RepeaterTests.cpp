/*
 * Runs a RepeaterUnit over known input and compares its output, state and derived lengths with
 * sample positions worked out by hand. The fixture fills both channels with a ramp, sets marks
 * that start a capture, and lets the unit overwrite the ramp in place, so an output value names
 * the input sample it came from. A marked unit goes from Idle through a capture to Repeating, then
 * fades back to the live input and returns to Idle. State is recorded once per process call, so
 * tests that time the transitions feed one sample per call.
 */
#include <fx/effects/RepeaterUnit.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using vortane::fx::RepeaterUnit;
using State = RepeaterUnit::RepeaterState;

namespace
{
constexpr float sampleRate = 48000.0f;

// CHOP values in the order the engine hands them over.
struct Chop
{
    // Sets the slice length when not synced: 48000 / 8 = 6000 samples.
    float rateHz = 8.0f;
    // An index into note lengths, used when synced: 3 is 1/4 and 7 is 1/16. At 120 bpm a 1/16
    // lasts 0.125 s, so this default also gives 6000 samples.
    float rateSync = 7.0f;
    // The fraction is dropped and 16 is the upper limit; 0 turns the effect off.
    float repeats = 1.0f;
    float jitterPercent = 0.0f;
    // In percent: at 100 each repetition is 3 dB quieter than the one before.
    float decay = 0.0f;

    // The position in the array is what identifies a control to process, so this order must not
    // change. The array is returned by value; callers keep it in a local so that data() stays
    // valid during the calls.
    std::array<float, 5> values() const { return { rateHz, rateSync, repeats, jitterPercent, decay }; }
};

// Runs a repeater over a ramp (left = sample number, right = minus it), so every output sample
// tells which input sample it replays.
class RepeaterFixture : public ::testing::Test
{
protected:
    // Marks are sample positions within this run and must be below numSamples. The unit keeps its
    // state between runs, while the ramp restarts at 0.
    void run (RepeaterUnit& unit, int numSamples, const Chop& chop, std::vector<int> marks, bool synced = false,
              double bpm = 120.0, int blockSize = 512)
    {
        left.resize ((size_t) numSamples);
        right.resize ((size_t) numSamples);
        // Clears the marks of an earlier run; the ramp needs no clearing because the loop below
        // rewrites every sample.
        mask.assign ((size_t) numSamples, 0);
        for (int i = 0; i < numSamples; ++i)
        {
            left[(size_t) i] = (float) i;
            right[(size_t) i] = -(float) i;
        }
        for (const int m : marks)
            mask[(size_t) m] = 1;
        // Only the last sample of each block gets a real state below. The others stay Idle, so
        // states can be searched for transitions only when the block size is 1.
        states.assign ((size_t) numSamples, State::Idle);

        const auto values = chop.values();
        for (int start = 0; start < numSamples; start += blockSize)
        {
            // The last block may be shorter: 20000 samples in blocks of 512 end with one of 32.
            const int n = std::min (blockSize, numSamples - start);
            float* channels[2] = { left.data() + start, right.data() + start };
            unit.process (channels, n, values.data(), synced, bpm, mask.data() + start);
            states[(size_t) (start + n - 1)] = unit.getState();
        }
    }

    // One sample per call, recording the state after every sample.
    void runSampleBySample (RepeaterUnit& unit, int numSamples, const Chop& chop, int markAt)
    {
        run (unit, numSamples, chop, { markAt }, false, 120.0, 1);
    }

    // First sample at or after from whose recorded state is s.
    int firstSampleInState (State s, int from) const
    {
        // A search that failed returns -1. Passed on as from, it becomes a huge index, so the loop
        // is skipped and the next search returns -1 too.
        for (size_t i = (size_t) from; i < states.size(); ++i)
            if (states[i] == s)
                return (int) i;
        return -1;
    }

    // Input before process, output after it; expected values therefore come from the sample index,
    // not from a saved copy.
    std::vector<float> left, right;
    std::vector<std::uint8_t> mask;
    std::vector<State> states;
};

TEST_F (RepeaterFixture, DerivedLengthsAt48kHz)
{
    RepeaterUnit unit (sampleRate, 2);
    EXPECT_EQ (unit.getBufferLength(), 96000); // 2 s
    EXPECT_EQ (unit.getFadeLength(), 240);     // 5 ms
    EXPECT_EQ (unit.getCrossfadeMax(), 192);   // 4 ms

    RepeaterUnit low (8000.0f, 2);
    EXPECT_EQ (low.getFadeLength(), 64);   // 5 ms is 40 samples: at least 64
    EXPECT_EQ (low.getCrossfadeMax(), 64); // 4 ms is 32 samples: at least 64
}

// One repeat at 8 Hz: slice 6000, capture 6192, one repetition, a 240-sample fade back.
TEST_F (RepeaterFixture, OneRepeatReplaysTheSliceThenFadesBackToTheInput)
{
    RepeaterUnit unit (sampleRate, 2);
    const int mark = 100;
    run (unit, 20000, Chop {}, { mark });

    // The capture is longer than the slice by the 192 samples of crossfade, which need recorded
    // material from beyond the slice end.
    EXPECT_EQ (unit.getSliceLength(), 6000);
    EXPECT_EQ (unit.getCaptureLength(), 6192);

    // While capturing, the input passes untouched.
    for (int i = 0; i < mark + 6192; ++i)
        ASSERT_EQ (left[(size_t) i], (float) i) << i;

    // The marked sample is the first one captured, so the capture covers 100 to 6291 and the
    // replay starts at 6292.
    const int repeatStart = mark + 6192;
    // Fade-in over 240 samples: in + (slice - in) x k / 240.
    for (int k = 0; k < 240; k += 60)
    {
        // At k = 120 the input is 6412 and the slice 220; halfway through the fade the output is
        // 3316.
        const float in = (float) (repeatStart + k), slice = (float) (mark + k);
        EXPECT_NEAR (left[(size_t) (repeatStart + k)], in + (slice - in) * ((float) k / 240.0f), 0.02f) << k;
    }
    // Then the slice itself, sample for sample, on both channels.
    for (int k = 240; k < 6000; ++k)
    {
        // Exact equality holds because no fade or gain acts here. The opposite signs would expose
        // swapped channels.
        ASSERT_EQ (left[(size_t) (repeatStart + k)], (float) (mark + k)) << k;
        ASSERT_EQ (right[(size_t) (repeatStart + k)], -(float) (mark + k)) << k;
    }
    // The fade back runs over the start of a second repetition, which is crossfaded with the
    // recording's continuation for min(6000 / 4, 192, 6192 - 6000) = 192 samples.
    const int fadeStart = repeatStart + 6000;
    for (int j = 0; j < 240; j += 40)
    {
        // At j = 0 the weight is 1 and the output is 6100, which follows the slice's last value
        // 6099 without a jump. At j = 40 the weight is 152 / 192, so y = 140 + 4750 = 4890, and a
        // sixth of the way to the input 12332 gives about 6130.
        const float t = j < 192 ? (float) (192 - j) / 192.0f : 0.0f;
        float y = (float) (mark + j);
        y = y + ((float) (mark + 6000 + j) - y) * t;
        const float in = (float) (fadeStart + j);
        EXPECT_NEAR (left[(size_t) (fadeStart + j)], y + (in - y) * ((float) j / 240.0f), 0.05f) << j;
    }
    // Back to the live input exactly after the fade.
    for (int i = fadeStart + 240; i < 20000; ++i)
        ASSERT_EQ (left[(size_t) i], (float) i) << i;
}

struct RepeatCountCase
{
    float repeats;
    int expectedRepetitions;
};
void PrintTo (const RepeatCountCase& c, std::ostream* os) { *os << "repeats" << c.repeats; }

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RepeaterRepeatCount : public RepeaterFixture, public ::testing::WithParamInterface<RepeatCountCase>
{
};

// N repeats at 8 Hz: N repetitions of 6000 samples from the repeat start, then 240 samples of fade.
TEST_P (RepeaterRepeatCount, ReturnsToIdleAfterNRepetitionsAndTheFade)
{
    const auto c = GetParam();
    RepeaterUnit unit (sampleRate, 2);
    Chop chop;
    chop.repeats = c.repeats;
    const int mark = 10;
    // The run has room for one repetition too many, so a wrong count shows up as a wrong distance
    // rather than as a state never found.
    runSampleBySample (unit, mark + 6192 + 6000 * (c.expectedRepetitions + 1) + 1000, chop, mark);

    const int repeatStart = firstSampleInState (State::Repeating, mark);
    EXPECT_EQ (repeatStart, mark + 6192 - 1); // the last capture sample switches to repeating
    const int idleAgain = firstSampleInState (State::Idle, repeatStart);
    // Both positions are read after their sample was processed, so the offset of one cancels out.
    // Three repeats give 18000 + 240 = 18240.
    EXPECT_EQ (idleAgain - repeatStart, 6000 * c.expectedRepetitions + 240);
}

INSTANTIATE_TEST_SUITE_P (Repeater, RepeaterRepeatCount,
                          ::testing::Values (RepeatCountCase { 1.0f, 1 }, RepeatCountCase { 3.0f, 3 },
                                             RepeatCountCase { 4.9f, 4 }, RepeatCountCase { 16.0f, 16 },
                                             RepeatCountCase { 1.0e9f, 16 })); // clamped to the control's range

struct LengthCase
{
    const char* name;
    float rateHz;
    float rateSync;
    // Chooses between rateSync with bpm and rateHz alone; the values of the unused side must not
    // matter.
    bool synced;
    double bpm;
    int expectedSlice;
};
void PrintTo (const LengthCase& c, std::ostream* os) { *os << c.name; }

class RepeaterSliceLength : public RepeaterFixture, public ::testing::WithParamInterface<LengthCase>
{
};

TEST_P (RepeaterSliceLength, FollowsRateOrTempo)
{
    const auto c = GetParam();
    RepeaterUnit unit (sampleRate, 2);
    Chop chop;
    chop.rateHz = c.rateHz;
    chop.rateSync = c.rateSync;
    // 64 samples are enough, since the lengths are already set once the mark on sample 0 has
    // started the capture.
    run (unit, 64, chop, { 0 }, c.synced, c.bpm);
    EXPECT_EQ (unit.getSliceLength(), c.expectedSlice) << c.name;
    // At 0.5 Hz the slice would fill the whole buffer of 96000; cut to 95808, it leaves exactly
    // 192 for the crossfade.
    EXPECT_EQ (unit.getCaptureLength(), std::min (96000, c.expectedSlice + 192)) << c.name;
}

constexpr double nanBpm = std::numeric_limits<double>::quiet_NaN();

// A 1/4 at 90 bpm lasts 60 / 90 s, or 32000 samples. A tempo that is zero, negative or NaN gives
// the same length as 120 bpm. The NaN index falls to the first entry, a whole note, which at 240
// bpm lasts 1 s.
INSTANTIATE_TEST_SUITE_P (
    Repeater, RepeaterSliceLength,
    ::testing::Values (LengthCase { "8 Hz free", 8.0f, 7.0f, false, 120.0, 6000 },
                       LengthCase { "50 Hz free", 50.0f, 7.0f, false, 120.0, 960 },
                       LengthCase { "0.5 Hz cut to buffer - crossfade", 0.5f, 7.0f, false, 120.0, 96000 - 192 },
                       LengthCase { "rate 0 counts as 1 Hz", 0.0f, 7.0f, false, 120.0, 48000 },
                       LengthCase { "NaN rate counts as 1 Hz", std::nanf (""), 7.0f, false, 120.0, 48000 },
                       LengthCase { "1/16 at 120 bpm", 8.0f, 7.0f, true, 120.0, 6000 },
                       LengthCase { "1/16 without tempo", 8.0f, 7.0f, true, 0.0, 6000 },
                       LengthCase { "1/16 at NaN tempo", 8.0f, 7.0f, true, nanBpm, 6000 },
                       LengthCase { "1/16 at negative tempo", 8.0f, 7.0f, true, -100.0, 6000 },
                       LengthCase { "1/4 at 90 bpm", 8.0f, 3.0f, true, 90.0, 32000 },
                       LengthCase { "index 20 clamped to 1/32", 8.0f, 20.0f, true, 120.0, 3000 },
                       LengthCase { "NaN index clamped to 1/1", 8.0f, std::nanf (""), true, 240.0, 48000 }));

TEST_F (RepeaterFixture, ZeroRepeatsPassesTheBlockAndIgnoresMarks)
{
    RepeaterUnit unit (sampleRate, 2);
    Chop chop;
    chop.repeats = 0.0f;
    run (unit, 4000, chop, { 0, 10, 1000, 3999 });
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ (left[(size_t) i], (float) i) << i;
    EXPECT_EQ (unit.getState(), State::Idle);
}

TEST_F (RepeaterFixture, RepeatsTurnedToZeroWhileRepeatingFadeBackWithinFadeLength)
{
    RepeaterUnit unit (sampleRate, 2);
    Chop chop;
    chop.rateHz = 50.0f; // slice 960, capture 1152
    chop.repeats = 8.0f;
    // Stops 500 samples into the first of eight repetitions, past the fade-in and well before any
    // natural end.
    run (unit, 1152 + 500, chop, { 0 });
    ASSERT_EQ (unit.getState(), State::Repeating);

    chop.repeats = 0.0f;
    const auto values = chop.values();
    std::vector<float> l (300), r (300);
    // A constant input makes the live signal easy to tell from the recorded ramp.
    for (int i = 0; i < 300; ++i)
        l[(size_t) i] = r[(size_t) i] = 7.0f;
    std::vector<std::uint8_t> noMarks (300, 0);
    float* channels[2] = { l.data(), r.data() };
    // Called directly because run would replace the input with a new ramp; the unit carries on
    // from where it was repeating.
    unit.process (channels, 300, values.data(), false, 120.0, noMarks.data());

    EXPECT_EQ (unit.getState(), State::Idle);
    for (int i = 240; i < 300; ++i)
        ASSERT_EQ (l[(size_t) i], 7.0f) << "live input after the 240-sample fade, sample " << i;
}

// Decay 100: repetition k (from 0) is 3 x k dB below the first.
TEST_F (RepeaterFixture, VolumeDecaysByThreeDbPerRepeatAtFullDecay)
{
    RepeaterUnit unit (sampleRate, 2);
    Chop chop;
    chop.rateHz = 50.0f; // slice 960
    chop.repeats = 4.0f;
    chop.decay = 100.0f;
    const int mark = 1000;
    run (unit, 12000, chop, { mark });

    const int repeatStart = mark + 960 + 192;
    for (int k = 0; k < 4; ++k)
    {
        // Position 480 lies past the 240-sample fade-in and the 192-sample crossfade. For k = 2
        // this is 2152 + 1920 + 480 = 4552, where the recorded 1480 should come out 6 dB lower.
        const int at = repeatStart + 960 * k + 480; // mid-repetition: no fade, no crossfade
        const float replayed = (float) (mark + 480);
        const float levelDb = 20.0f * std::log10 (left[(size_t) at] / replayed);
        EXPECT_NEAR (levelDb, -3.0f * (float) k, 1.0e-3f) << "repetition " << k;
    }
}

TEST_F (RepeaterFixture, JitterShortensLongSlicesAtTheSamePointEveryRepetition)
{
    Chop chop;
    chop.jitterPercent = 100.0f;
    chop.repeats = 2.0f;

    // 6000-sample slice: each repetition ends near position 3684, where 6000 x (1 + 0.75 sin(0.001 p)) <= p.
    RepeaterUnit longSlice (sampleRate, 2);
    runSampleBySample (longSlice, 30000, chop, 0);
    const int start = firstSampleInState (State::Repeating, 0);
    const int idle = firstSampleInState (State::Idle, start);
    // Takes off the closing fade and halves the rest, giving the mean length of the two
    // repetitions.
    const int repetition = (idle - start - 240) / 2;
    EXPECT_GE (repetition, 3660);
    EXPECT_LE (repetition, 3700);

    // 1000-sample slice: the sine is not negative before position 3142, so nothing changes.
    chop.rateHz = 48.0f;
    RepeaterUnit shortSlice (sampleRate, 2);
    runSampleBySample (shortSlice, 10000, chop, 0);
    const int shortStart = firstSampleInState (State::Repeating, 0);
    // At position 1000 the sine is about 0.84, which would put the limit near 1631, yet the
    // repetition still ends at 1000: jitter shortens a slice but does not lengthen it.
    EXPECT_EQ (firstSampleInState (State::Idle, shortStart) - shortStart, 2 * 1000 + 240);
}

TEST_F (RepeaterFixture, MarkOnFirstSampleStartsOneCaptureForARunOfMarks)
{
    RepeaterUnit unit (sampleRate, 2);
    Chop chop;
    chop.rateHz = 50.0f; // slice 960, capture 1152
    std::vector<int> marks;
    for (int i = 0; i < 500; ++i)
        marks.push_back (i);
    // Blocks of 128 spread the 500 marks over four calls, so a capture under way must also ignore
    // marks that arrive in later blocks. A restart would shift the replayed values.
    run (unit, 3000, chop, marks, false, 120.0, 128);

    // The first repetition replays from sample 0: output at 1152 + k is input k.
    for (int k = 240; k < 960; ++k)
        ASSERT_EQ (left[(size_t) (1152 + k)], (float) k) << k;
}

TEST_F (RepeaterFixture, MonoProcessesOnlyTheFirstChannel)
{
    RepeaterUnit unit (sampleRate, 1);
    Chop chop;
    chop.rateHz = 50.0f;
    std::vector<float> mono (3000);
    for (int i = 0; i < 3000; ++i)
        mono[(size_t) i] = (float) i;
    std::vector<std::uint8_t> marks (3000, 0);
    marks[0] = 1;
    // The array holds a single pointer, so a unit made for one channel must not touch channels[1].
    float* channels[1] = { mono.data() };
    const auto values = chop.values();
    unit.process (channels, 3000, values.data(), false, 120.0, marks.data());
    EXPECT_EQ (mono[1152 + 500], 500.0f);
}

TEST_F (RepeaterFixture, ResetDuringCaptureOrRepeatReturnsToIdle)
{
    // 500 falls inside the capture of 6192 samples; 6500 is 308 samples into the first repetition.
    for (const int samplesBeforeReset : { 500, 6500 })
    {
        RepeaterUnit unit (sampleRate, 2);
        run (unit, samplesBeforeReset, Chop {}, { 0 });
        ASSERT_NE (unit.getState(), State::Idle);
        unit.reset();
        EXPECT_EQ (unit.getState(), State::Idle);
        // The next block without marks is the live input.
        run (unit, 1000, Chop {}, {});
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (left[(size_t) i], (float) i);
    }
}

TEST_F (RepeaterFixture, NonFiniteInputIsNeitherPassedNorReplayed)
{
    RepeaterUnit unit (sampleRate, 2);
    Chop chop;
    chop.rateHz = 50.0f;
    std::vector<float> l (3000, 0.25f), r (3000, 0.25f);
    // Both bad samples lie inside the capture, so each comes up twice: live at its own position
    // and again 1152 samples later. Position 300 is past the fade-in, so there the replay is heard
    // alone.
    l[300] = std::numeric_limits<float>::quiet_NaN();
    r[301] = std::numeric_limits<float>::infinity();
    std::vector<std::uint8_t> marks (3000, 0);
    marks[0] = 1;
    float* channels[2] = { l.data(), r.data() };
    const auto values = chop.values();
    unit.process (channels, 3000, values.data(), false, 120.0, marks.data());
    for (int i = 0; i < 3000; ++i)
    {
        ASSERT_TRUE (std::isfinite (l[(size_t) i])) << i;
        ASSERT_TRUE (std::isfinite (r[(size_t) i])) << i;
    }
    EXPECT_EQ (l[1152 + 300], 0.0f); // the replayed NaN sample is silence
    EXPECT_EQ (r[1152 + 301], 0.0f);
    // The next sample is intact, so only the bad one is silenced.
    EXPECT_EQ (l[1152 + 302], 0.25f);
}
} // namespace
