/*
 * Runs the state manager's randomize and init actions on known parameter values and compares all
 * NUM_PARAMS parameters with values worked out in the test. The flag arrays of
 * ParameterDefinitions decide which parameters an action may touch; the others must keep what
 * setAllToNonDefault gave them. One undo must then bring back the earlier values and preset name.
 * The last test compares two processors, each with its own state manager.
 */
#include "PresetTestSupport.h"

using namespace ParameterDefinitions;

namespace
{
int countFlags (const std::array<bool, NUM_PARAMS>& flags)
{
    int count = 0;
    for (const bool flag : flags)
        count += flag ? 1 : 0;
    return count;
}
} // namespace

// The randomizer draws one nextFloat per flagged parameter in ascending index order, effects
// before sends. With a known seed a second generator predicts every value exactly, so "changed"
// and "unchanged" need no luck: a toggle that happens to draw its old value still matches.
TEST_F (PresetTest, RandomizerWritesExactlyTheFlaggedParametersAndOneUndoRestoresAll)
{
    // Pins the sizes of both flag sets. The comparison below reads the same arrays, so it would
    // follow a parameter that gained or lost its flag without failing.
    ASSERT_EQ (countFlags (PARAM_IS_RANDOMIZED_EFFECT), 125);
    ASSERT_EQ (countFlags (PARAM_IS_RANDOMIZED_SEND), 9);

    struct Mode
    {
        const char* name;
        bool effects;
        bool sends;
    };
    const Mode modes[] = { { "effects", true, false }, { "sends", false, true }, { "effects then sends", true, true } };

    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.name);
        const auto before = setAllToNonDefault();
        sm->set_preset_name ("Before");
        sm->begin_undo_transaction ("Randomize Parameters"); // what the sends alone join

        constexpr juce::int64 seed = 20240611;
        // Seeded right before the action, since a draw in between would shift the real sequence
        // against the replica.
        sm->random.setSeed (seed);
        juce::Random replica (seed);

        auto expected = before;
        const auto predict = [&] (const std::array<bool, NUM_PARAMS>& flags)
        {
            // The replica runs on across calls: in the third mode the effects use draws 1 to 125
            // and the sends draws 126 to 134.
            for (int i = 0; i < NUM_PARAMS; ++i)
                if (flags[(size_t) i])
                    expected[(size_t) i] = plainFromNormalised (i, replica.nextFloat());
        };

        if (mode.effects)
        {
            sm->randomize_effect_parameters();
            predict (PARAM_IS_RANDOMIZED_EFFECT);
        }
        if (mode.sends)
        {
            sm->randomize_lane_sends();
            predict (PARAM_IS_RANDOMIZED_SEND);
        }
        sm->set_preset_name ("RANDOM");

        // Oracle: each plain value in its unit, bit for bit; unflagged parameters keep theirs.
        const auto after = snapshot();
        for (int i = 0; i < NUM_PARAMS; ++i)
            EXPECT_EQ (after[(size_t) i], expected[(size_t) i]) << PARAM_IDS[(size_t) i];
        EXPECT_EQ (sm->get_undo_manager().getUndoDescription(), "Randomize Parameters");

        // A single undo has to cover the rename to RANDOM too, and in the third mode both
        // randomize calls.
        sm->undo();
        const auto undone = snapshot();
        for (int i = 0; i < NUM_PARAMS; ++i)
            EXPECT_EQ (undone[(size_t) i], before[(size_t) i]) << PARAM_IDS[(size_t) i];
        EXPECT_EQ (sm->get_preset_name (false), "Before");
    }
}

TEST_F (PresetTest, InitPresetResetsExactlyThePresetSavedParametersAsOneUndoStep)
{
    ASSERT_EQ (countFlags (PARAM_IS_SAVED_IN_PRESET), 140);

    const auto before = setAllToNonDefault();
    sm->set_preset_name ("Before");
    // Must differ from Factory beforehand, or the folder check after the load would prove nothing.
    sm->set_tree_property (sm->preset_tree, StateTreeIds::PRESET_FOLDER, "User", nullptr);
    sm->publish_preset_modified();
    ASSERT_EQ (sm->get_preset_name (true), "Before*");

    sm->load_init_preset();

    const auto after = snapshot();
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        const auto expected = PARAM_IS_SAVED_IN_PRESET[(size_t) i] ? PARAM_DEFAULTS[(size_t) i] : before[(size_t) i];
        EXPECT_EQ (after[(size_t) i], expected) << PARAM_IDS[(size_t) i];
    }
    EXPECT_EQ (sm->get_preset_folder(), "Factory");
    // No change may be left pending by the load, and publishing again must not bring the asterisk
    // back.
    EXPECT_FALSE (sm->preset_modified_pending.load());
    sm->publish_preset_modified();
    EXPECT_EQ (sm->get_preset_name (true), "INIT") << "140 changes, yet not modified";
    EXPECT_EQ (sm->get_undo_manager().getUndoDescription(), "Init Preset");

    sm->undo();

    const auto undone = snapshot();
    for (int i = 0; i < NUM_PARAMS; ++i)
        EXPECT_EQ (undone[(size_t) i], before[(size_t) i]) << PARAM_IDS[(size_t) i];
    EXPECT_EQ (sm->get_preset_name (true), "Before*") << "name and modified mark come back";
    EXPECT_EQ (sm->get_preset_folder(), "Factory") << "the folder is not part of the undo step";
}

TEST_F (PresetTest, TwoInstancesDrawDifferentSequences)
{
    auto second = std::make_unique<PluginProcessor> (BuildVariant::Effect);
    sm->randomize_effect_parameters();
    second->stateManager->randomize_effect_parameters();

    int differing = 0;
    // On/off parameters can agree by chance, hence a threshold well below 125.
    for (int i = 0; i < NUM_PARAMS; ++i)
        differing += sm->get_raw_value (i) != second->stateManager->get_raw_value (i) ? 1 : 0;
    // Independent seeds: the 125 continuous-heavy draws all agreeing is out of the question.
    EXPECT_GT (differing, 50);
}
