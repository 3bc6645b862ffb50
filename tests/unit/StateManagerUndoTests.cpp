/*
 * Drives a StateManager through gestures, resets, host saves and restores, a preset load, undo and
 * redo, and checks the values and history that result. A table of step lists is replayed by one
 * parameterised test, which compares only the end state of each list; the plain tests after it
 * check one rule at a time. Two parameters stand for the two kinds of storage: hostGain has a JUCE
 * parameter object and a PARAM entry, nonHostFreq has neither object nor entry and is held as a
 * property of properties_tree. The canUndo and canRedo expectations rely on the fixture giving
 * every test a new processor.
 */
#include "StateManagerTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace ParameterDefinitions;

namespace
{
constexpr int hostGain = ParamIndex::lane (0, ParamIndex::Lane::GAIN);                      // dB, default 0
constexpr int nonHostFreq = ParamIndex::laneEqBand (0, 0, ParamIndex::Lane::Band::FREQ); // Hz, default 30

enum class Op
{
    HostGesture,     // one gesture on LANE_1_GAIN to `value` dB
    NonHostGesture,  // one gesture on LANE_1_OUT_EQ_1_FREQ to `value` Hz (set three times inside it)
    ResetHost,       // "Reset Parameter" on LANE_1_GAIN
    ResetNonHost,    // "Reset Parameter" on LANE_1_OUT_EQ_1_FREQ
    SaveChunk,       // the host saves the state
    LoadChunk,       // the host restores the saved state
    Undo,
    Redo
};

// The value defaults to 0 so that steps which need none can be written as { Op::Undo }; only the
// two gesture operations read it.
struct Step
{
    Op op;
    float value = 0.0f;
};

// The expectations describe the state after the last step, so an intermediate result needs its
// own, shorter case.
struct UndoCase
{
    const char* name;
    std::vector<Step> steps;
    float gainDb;      // LANE_1_GAIN afterwards
    float freqHz;      // LANE_1_OUT_EQ_1_FREQ afterwards
    bool canUndo;
    bool canRedo;
};

// No JUCE timer runs between the steps (the message loop is not dispatched), exactly the case in
// which host edits used to reach the undo history late or merged with the next step.
const UndoCase undoCases[] = {
    { "HostGestureUndoRedo", { { Op::HostGesture, 6 }, { Op::Undo }, }, 0, 30, false, true },
    { "HostGestureUndoThenRedo", { { Op::HostGesture, 6 }, { Op::Undo }, { Op::Redo } }, 6, 30, true, false },
    { "QuickHostGesturesStaySeparateSteps", { { Op::HostGesture, 6 }, { Op::HostGesture, -3 }, { Op::Undo } }, 6, 30, true, true },
    { "QuickHostGesturesUndoTwice", { { Op::HostGesture, 6 }, { Op::HostGesture, -3 }, { Op::Undo }, { Op::Undo } }, 0, 30, false, true },
    { "QuickHostGesturesRedoBoth", { { Op::HostGesture, 6 }, { Op::HostGesture, -3 }, { Op::Undo }, { Op::Undo }, { Op::Redo }, { Op::Redo } }, -3, 30, true, false },
    { "NonHostGestureIsOneStep", { { Op::NonHostGesture, 500 }, { Op::Undo } }, 0, 30, false, true },
    { "MixedGesturesUndoInReverse", { { Op::HostGesture, 6 }, { Op::NonHostGesture, 500 }, { Op::HostGesture, 2 }, { Op::Undo } }, 6, 500, true, true },
    { "MixedGesturesUndoTwice", { { Op::HostGesture, 6 }, { Op::NonHostGesture, 500 }, { Op::HostGesture, 2 }, { Op::Undo }, { Op::Undo } }, 6, 30, true, true },
    { "ResetHostUndo", { { Op::HostGesture, 6 }, { Op::ResetHost }, { Op::Undo } }, 6, 30, true, true },
    { "ResetHostUndoRedo", { { Op::HostGesture, 6 }, { Op::ResetHost }, { Op::Undo }, { Op::Redo } }, 0, 30, true, false },
    { "ResetNonHostUndo", { { Op::NonHostGesture, 500 }, { Op::ResetNonHost }, { Op::Undo } }, 0, 500, true, true },
    { "UndoNeverCrossesAHostRestore", { { Op::HostGesture, 6 }, { Op::NonHostGesture, 500 }, { Op::SaveChunk }, { Op::HostGesture, -3 }, { Op::NonHostGesture, 900 }, { Op::LoadChunk }, { Op::Undo } }, 6, 500, false, false },
    { "EditAfterRestoreUndoesToTheRestoredState", { { Op::HostGesture, 6 }, { Op::SaveChunk }, { Op::NonHostGesture, 900 }, { Op::LoadChunk }, { Op::HostGesture, 1 }, { Op::NonHostGesture, 700 }, { Op::Undo }, { Op::Undo }, { Op::Undo } }, 6, 30, false, true },
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UndoCase; without it a failing case would be printed as raw bytes.
void PrintTo (const UndoCase& c, std::ostream* os) { *os << c.name; }

class StateManagerUndo : public StateManagerTest,
                         public ::testing::WithParamInterface<UndoCase>
{
};
} // namespace

TEST_P (StateManagerUndo, InteractionsGiveExactUndoAndRedoResults)
{
    const auto& c = GetParam();
    // Shared by all steps of a case: SaveChunk fills it and LoadChunk reads it, so a case has to
    // save before it loads.
    juce::MemoryBlock chunk;

    for (const auto& step : c.steps)
    {
        switch (step.op)
        {
            case Op::HostGesture: gesture (hostGain, step.value); break;
            case Op::NonHostGesture:
                sm->begin_parameter_gesture (nonHostFreq);
                // For 500 Hz the gesture passes through 300 and 400. A single undo must then give
                // 30, not 400, which shows that the whole gesture is one step.
                sm->set_parameter_value (nonHostFreq, step.value - 200.0f);
                sm->set_parameter_value (nonHostFreq, step.value - 100.0f);
                sm->set_parameter_value (nonHostFreq, step.value);
                sm->end_parameter_gesture (nonHostFreq);
                break;
            case Op::ResetHost: sm->reset_parameter (hostGain); break;
            case Op::ResetNonHost: sm->reset_parameter (nonHostFreq); break;
            case Op::SaveChunk: processor->getStateInformation (chunk); break;
            case Op::LoadChunk: processor->setStateInformation (chunk.getData(), (int) chunk.getSize()); break;
            // May run with nothing left to undo. EditAfterRestoreUndoesToTheRestoredState undoes
            // three times after two edits: 700 Hz goes back to 30, 1 dB goes back to 6, and the
            // third call must change nothing.
            case Op::Undo: sm->undo(); break;
            case Op::Redo: sm->redo(); break;
        }
    }

    // Traced for MixedGesturesUndoTwice: the gestures leave 2 dB and 500 Hz, the first undo
    // restores 6 dB, the second 30 Hz. The first gesture can still be undone and two steps can be
    // redone, so both flags are true.
    EXPECT_FLOAT_EQ (sm->get_raw_value (hostGain), c.gainDb) << "LANE_1_GAIN in dB";
    EXPECT_FLOAT_EQ (sm->get_raw_value (nonHostFreq), c.freqHz) << "LANE_1_OUT_EQ_1_FREQ in Hz";
    EXPECT_EQ (sm->get_undo_manager().canUndo(), c.canUndo);
    EXPECT_EQ (sm->get_undo_manager().canRedo(), c.canRedo);

    // The PARAMETERS tree agrees with the parameter (what the next chunk would store).
    const auto state = sm->create_state_tree();
    const auto param = state.getChildWithName (StateTreeIds::PARAMETERS)
                           .getChildWithProperty ("id", PARAM_IDS[(size_t) hostGain]);
    EXPECT_FLOAT_EQ ((float) param.getProperty ("value"), c.gainDb);
}

// The case name becomes part of the test name, so names in the table must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Cases, StateManagerUndo, ::testing::ValuesIn (undoCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (StateManagerTest, TransactionsCarryTheirNames)
{
    // The gain is already at its default of 0 dB here, and an empty step in the history would make
    // one undo appear to do nothing.
    sm->reset_parameter (hostGain); // no change: no transaction
    EXPECT_FALSE (sm->get_undo_manager().canUndo());

    gesture (hostGain, 6.0f);
    sm->reset_parameter (hostGain);
    sm->flush_host_parameters_to_tree();
    // The description belongs to the step the next undo would revert, so the reset has to be the
    // newest step, apart from the gesture before it.
    EXPECT_EQ (sm->get_undo_manager().getUndoDescription(), "Reset Parameter");
}

TEST_F (StateManagerTest, PresetLoadIsAnUndoBarrierToo)
{
    // Two undoable edits come first, so that the empty history after the load is the work of the
    // barrier and not of a history that was never filled.
    gesture (hostGain, 6.0f);
    gesture (ParamIndex::slot (0, ParamIndex::Slot::DRYWET), 40.0f);

    // A preset document (only saved parameters are taken from it) is an undo barrier too.
    auto preset = juce::parseXML (R"(<STATE stateVersion="1"><PARAMETERS><PARAM id="FX_A_DRYWET" value="25"/></PARAMETERS>)"
                                  R"(<PROPERTIES FX_A_PITCH_HZ_MODE="1"/><PRESET PRESET_NAME="P"/></STATE>)");
    sm->load_state (preset.get(), true);
    EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::slot (0, ParamIndex::Slot::DRYWET)), 25.0f);
    EXPECT_FALSE (sm->get_undo_manager().canUndo());

    sm->undo();
    EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::slot (0, ParamIndex::Slot::DRYWET)), 25.0f);
    // The mode arrives through PROPERTIES and the dry/wet value through PARAMETERS, so both parts
    // of the document are shown to be applied.
    EXPECT_FLOAT_EQ (sm->get_raw_value (ParamIndex::slot (0, ParamIndex::Slot::PITCH_HZ_MODE)), 1.0f);
    EXPECT_FLOAT_EQ (sm->get_raw_value (hostGain), 6.0f) << "not saved in presets: kept";
    EXPECT_EQ (sm->get_preset_name(), "P");
}

// ---- plain edits --------------------------------------------------------------------------------

namespace
{
struct NormalisedCase
{
    // May lie outside 0 to 1 or be NaN. Within the range the mapping is linear: 0.75 gives -15 +
    // 0.75 * 30 = 7.5 dB.
    float normalised;
    float expectedDb; // LANE_1_GAIN, -15 .. 15 dB
};
} // namespace

TEST_F (StateManagerTest, NormalisedValuesAreClampedAndNaNGoesToTheMinimum)
{
    const NormalisedCase cases[] = { { 1.5f, 15.0f }, { -0.2f, -15.0f }, { std::numeric_limits<float>::quiet_NaN(), -15.0f },
                                     { 0.5f, 0.0f }, { 0.75f, 7.5f } };
    for (const auto& c : cases)
    {
        sm->set_parameter_normalised (hostGain, c.normalised);
        EXPECT_FLOAT_EQ (sm->get_raw_value (hostGain), c.expectedDb) << "normalised " << c.normalised;
    }
}

TEST_F (StateManagerTest, PlainValuesOfHostParametersAreLimitedAndSnapped)
{
    sm->set_parameter_value (hostGain, 20.0f);
    EXPECT_FLOAT_EQ (sm->get_raw_value (hostGain), 15.0f);
    sm->set_parameter_value (hostGain, 3.14159f);
    // The value snaps to 3.1, which a float cannot hold exactly, hence the tolerance.
    EXPECT_NEAR (sm->get_raw_value (hostGain), 3.1f, 1e-5f);
}

TEST_F (StateManagerTest, NonHostValuesAreStoredUnchangedButNeverNonFinite)
{
    sm->set_parameter_value (nonHostFreq, 25000.0f); // above the 20 kHz range end: kept as given
    EXPECT_FLOAT_EQ (sm->get_raw_value (nonHostFreq), 25000.0f);
    EXPECT_DOUBLE_EQ ((double) sm->properties_tree.getProperty (PARAM_IDENTIFIERS[(size_t) nonHostFreq]), 25000.0);

    // A non-finite plain value is ignored and the previous 25000 stays, unlike the normalised NaN
    // below, which does move the value to 20 Hz.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        sm->set_parameter_value (nonHostFreq, bad);
        EXPECT_FLOAT_EQ (sm->get_raw_value (nonHostFreq), 25000.0f);
    }

    sm->set_parameter_normalised (nonHostFreq, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (sm->get_raw_value (nonHostFreq), 20.0f) << "normalised NaN is the range start";
}

TEST_F (StateManagerTest, TreePropertyWithoutUndoManagerNotifiesButIsNotUndoable)
{
    // Flags left by earlier activity are cleared first, so the flag consumed below can only come
    // from this property write.
    clearAllChangeFlags();
    sm->set_tree_property (sm->properties_tree, PARAM_IDENTIFIERS[(size_t) nonHostFreq], 123.0, nullptr);
    EXPECT_FLOAT_EQ (sm->get_raw_value (nonHostFreq), 123.0f);
    EXPECT_TRUE (sm->consume_parameter_changed (nonHostFreq));
    EXPECT_FALSE (sm->get_undo_manager().canUndo());

    sm->set_tree_property (juce::ValueTree(), "X", 1, &sm->get_undo_manager()); // invalid tree: nothing
    EXPECT_FALSE (sm->get_undo_manager().canUndo());
}

TEST_F (StateManagerTest, ParameterTextOfCurrentAndGivenValues)
{
    sm->set_parameter_value (hostGain, -4.5f);
    EXPECT_EQ (sm->get_parameter_text (hostGain), "-4.50 dB");
    // The optional second argument is a normalised position, not decibels: 1.0 is the top of the
    // range, 15 dB.
    EXPECT_EQ (sm->get_parameter_text (hostGain, 1.0f), "15 dB");
    // Non-host parameters have no JUCE parameter object, so callers that loop over all indices
    // must expect null.
    EXPECT_EQ (sm->get_parameter (nonHostFreq), nullptr);
    ASSERT_NE (sm->get_parameter (hostGain), nullptr);

    // Typed text that reads as a non-finite number counts as text without a number: 0 dB.
    auto* parameter = sm->get_parameter (hostGain);
    // getValueForText returns a normalised position, so it is converted back before it is compared
    // with 0 dB.
    for (const char* typed : { "inf dB", "nan", "1e999" })
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValueForText (typed)), 0.0f) << typed;
}

// Every host parameter, skewed and stepped ranges included: undo brings back exactly the value
// before, redo exactly the value after, and the values JUCE re-sets during undo are not recorded
// as new steps (which would wipe the redo history).
TEST_F (StateManagerTest, UndoAndRedoAreExactForEveryHostParameter)
{
    // The three vectors run in parallel: entry k holds the parameter of the k-th gesture and its
    // values before and after, which makes k the position in the undo history too.
    std::vector<int> indices;
    std::vector<float> before, after;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        if (! PARAM_IS_HOST_PARAMETER[(size_t) i])
            continue;
        const auto old = sm->get_raw_value (i);
        sm->begin_parameter_gesture (i);
        // A switch at 0 stays at 0 with a position below one half: it takes 0.9 instead.
        const float position = 0.37f + 0.002f * (float) (i % 100);
        // The comparison is made in plain units because old is a plain value. Positions run from
        // 0.37 to 0.568.
        sm->set_parameter_normalised (i, sm->get_parameter (i)->convertFrom0to1 (position) == old ? 0.9f : position);
        sm->end_parameter_gesture (i);
        // A gesture that changed nothing would leave no step, and each later undo would be
        // compared with the wrong parameter, so the test stops here.
        ASSERT_NE (sm->get_raw_value (i), old) << PARAM_IDS[(size_t) i] << ": every gesture must be one step";
        indices.push_back (i);
        before.push_back (old);
        after.push_back (sm->get_raw_value (i));
    }
    // Guards against the loop skipping parameters unnoticed; the count has to be updated when a
    // host parameter is added or removed.
    ASSERT_EQ (indices.size(), 158u);

    // Undo runs newest first. Testing before decrementing lets the unsigned k reach 0 without
    // wrapping round.
    for (size_t k = indices.size(); k-- > 0;)
    {
        sm->undo();
        // Compared with plain equality instead of a float tolerance, since a small rounding drift
        // from the normalised round trip would already be a failure.
        EXPECT_EQ (sm->get_raw_value (indices[k]), before[k]) << PARAM_IDS[(size_t) indices[k]];
    }
    // As many undos as gestures must empty the history; a step left over would mean that some
    // gesture was recorded more than once.
    EXPECT_FALSE (sm->get_undo_manager().canUndo());

    for (size_t k = 0; k < indices.size(); ++k)
    {
        ASSERT_TRUE (sm->get_undo_manager().canRedo()) << "redo history lost before " << PARAM_IDS[(size_t) indices[k]];
        sm->redo();
        EXPECT_EQ (sm->get_raw_value (indices[k]), after[k]) << PARAM_IDS[(size_t) indices[k]];
    }
    EXPECT_FALSE (sm->get_undo_manager().canRedo());
}
