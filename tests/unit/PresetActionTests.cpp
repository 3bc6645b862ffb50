// What the preset actions leave behind: a new instance's marks, the undo barrier of a load, the
// modified mark and header refresh of each action, and names that begin with '~'.
#include "PresetTestSupport.h"

#include "support/TestHelpers.h"

#include <cstdio>
#include <cstdlib>

#include <functional>

using namespace ParameterDefinitions;

using PresetActions = PresetTest;

// A preset load ends in an undo barrier: the name and folder it sets belong to the load, so no
// undo step can put the document's stored name next to the loaded values.
TEST_F (PresetActions, PresetLoadLeavesNothingToUndoNotEvenTheName)
{
    constexpr int dryWet = ParamIndex::slot (0, ParamIndex::Slot::DRYWET); // %, host, saved in presets
    sm->set_parameter_value (dryWet, 25.0f);
    PresetMetadata metadata;
    metadata.name = "Lead/Bass"; // stored as PRESET_NAME, listed as LeadBass
    ASSERT_TRUE (sm->save_preset (metadata));
    ASSERT_EQ (sm->get_presets_in_folder ("User"), juce::StringArray { "LeadBass" });

    sm->begin_parameter_gesture (dryWet);
    sm->set_parameter_value (dryWet, 80.0f);
    sm->end_parameter_gesture (dryWet);

    sm->load_preset ("User", "LeadBass");
    EXPECT_EQ (sm->get_raw_value (dryWet), 25.0f);
    EXPECT_EQ (sm->get_preset_name(), "LeadBass");
    EXPECT_FALSE (sm->get_undo_manager().canUndo());

    sm->undo();
    EXPECT_EQ (sm->get_preset_name(), "LeadBass") << "undo does not bring back the stored name";
    EXPECT_EQ (sm->get_raw_value (dryWet), 25.0f);
}

// A new instance: the defaults in place, no change flags, nothing to mark modified, the header to
// be refreshed.
TEST_F (PresetActions, NewInstanceHoldsDefaultsAndIsNotModified)
{
    EXPECT_EQ (sm->properties_tree.getNumProperties(), 206);
    EXPECT_EQ (sm->preset_tree.getNumProperties(), 1);
    EXPECT_EQ (sm->preset_tree.getProperty (StateTreeIds::PRESET_NAME).toString(), "INIT");
    EXPECT_EQ (sm->get_raw_value (ParamIndex::TD_THRESHOLD_A), -6.0f);                                   // dB
    EXPECT_EQ (sm->get_raw_value (ParamIndex::laneEqBand (0, 0, ParamIndex::Lane::Band::FREQ)), 30.0f); // Hz
    EXPECT_FALSE (sm->any_parameter_changed.load());
    for (int i = 0; i < NUM_PARAMS; ++i)
        EXPECT_FALSE (sm->consume_parameter_changed (i)) << PARAM_IDS[(size_t) i];
    EXPECT_FALSE (sm->preset_modified_pending.load());
    EXPECT_TRUE (sm->preset_header_refresh.load());
    EXPECT_FALSE (sm->get_undo_manager().canUndo());
    sm->publish_preset_modified();
    EXPECT_EQ (sm->get_preset_name (true), "INIT");
}

// What a host gives back when it echoes values: the same number, the normalised round trip, the
// plain value as six-digit text. None is a change; the smallest step a user can make is.
TEST (HostEcho, IsNoChangeOfAnyHostParameterButOneStepIs)
{
    int checked = 0;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        if (! PARAM_IS_HOST_PARAMETER[(size_t) i])
            continue;
        SCOPED_TRACE (PARAM_IDS[(size_t) i].toStdString());
        const auto& range = PARAM_RANGES[(size_t) i];
        const auto value = PARAM_DEFAULTS[(size_t) i];
        EXPECT_TRUE (StateManager::is_same_host_value (i, value, value));
        EXPECT_TRUE (StateManager::is_same_host_value (i, value, range.convertFrom0to1 (range.convertTo0to1 (value))));
        char text[32];
        std::snprintf (text, sizeof (text), "%g", (double) value);
        EXPECT_TRUE (StateManager::is_same_host_value (i, value, std::strtof (text, nullptr))) << text;

        // One step of a stepped parameter; a thousandth of the range (a fine drag) of a continuous one.
        const auto step = range.interval > 0.0f ? range.interval : 0.001f * (range.end - range.start);
        const auto moved = value + step <= range.end ? value + step : value - step;
        EXPECT_FALSE (StateManager::is_same_host_value (i, value, moved)) << moved;
        ++checked;
    }
    EXPECT_EQ (checked, 158);
}

// Each preset action from a published, clean state: what it leaves in the modified mark
// (pending flag and PRESET_MODIFIED once published) and whether the header must refresh.
TEST_F (PresetActions, EachSetsTheModifiedMarkAndHeaderRefresh)
{
    constexpr int dryWet = ParamIndex::slot (0, ParamIndex::Slot::DRYWET); // %
    ASSERT_TRUE (writeText (sm->user_presets_folder.getChildFile ("Saved.vortane"),
                            R"(<STATE><PARAMETERS><PARAM id="FX_A_DRYWET" value="20"/></PARAMETERS>)"
                            R"(<PRESET PRESET_NAME="Saved" PRESET_FOLDER="User" PRESET_MODIFIED="0"/></STATE>)"));

    struct Case
    {
        const char* name;
        std::function<void()> action;
        bool refresh;          // preset_header_refresh raised
        const char* shownName; // get_preset_name (true) after the next publish
    };
    const Case cases[] = {
        { "edit", [&] { sm->set_parameter_value (dryWet, 40.0f); }, true, "Before*" },
        { "preset load", [&] { sm->load_preset ("User", "Saved"); }, true, "Saved" },
        { "preset save", [&] { sm->save_preset ({ "Mine", {}, {}, {} }); }, true, "Mine" },
        { "init preset", [&] { sm->load_init_preset(); }, true, "INIT" },
        { "randomizer", [&] { sm->randomize_effect_parameters(); sm->set_preset_name ("RANDOM"); }, true, "RANDOM*" },
        // A host setting every parameter to the value it holds (JUCE passes the first such report
        // of each parameter on to its listeners).
        { "host echo", [&] {
              for (int i = 0; i < NUM_PARAMS; ++i)
                  if (auto* parameter = sm->get_parameter (i))
                      parameter->setValueNotifyingHost (parameter->getValue());
          }, false, "Before" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sm->set_parameter_value (dryWet, 60.0f);
        sm->set_preset_name ("Before");
        sm->set_tree_property (sm->preset_tree, StateTreeIds::PRESET_MODIFIED, false, nullptr);
        sm->preset_modified_pending.store (false);
        sm->preset_header_refresh.store (false);

        c.action();

        EXPECT_EQ (sm->preset_header_refresh.exchange (false), c.refresh);
        sm->publish_preset_modified();
        EXPECT_EQ (sm->get_preset_name (true), c.shownName);
    }
}

// A name that begins with '~' is an ordinary preset name: saved, listed and loaded in the User
// folder like any other (it names no home folder).
TEST_F (PresetActions, NameBeginningWithATildeIsAnOrdinaryPreset)
{
    constexpr int dryWet = ParamIndex::slot (0, ParamIndex::Slot::DRYWET); // %
    for (const juce::String name : { "~Pad", "~", "~root" })
    {
        SCOPED_TRACE (name);
        const auto file = sm->user_presets_folder.getChildFile ("./" + name + ".vortane");
        ASSERT_EQ (file.getParentDirectory(), sm->user_presets_folder);
        sm->set_parameter_value (dryWet, 35.0f);
        const auto filesBefore = filesBelow (homeFolder());

        ASSERT_TRUE (sm->save_preset ({ name, {}, {}, {} }));
        EXPECT_EQ (sm->get_user_preset_file (name), file);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_TRUE (sm->user_preset_exists (name));
        auto expectedFiles = filesBefore;
        expectedFiles.add (file.getFullPathName());
        expectedFiles.addIfNotAlreadyThere (sm->get_files_lock_file().getFullPathName()); // the writes' lock file
        expectedFiles.sort (false);
        EXPECT_EQ (filesBelow (homeFolder()), expectedFiles) << "one new file, nowhere else";
        EXPECT_TRUE (sm->get_presets_in_folder ("User").contains (name));

        sm->set_parameter_value (dryWet, 90.0f);
        sm->load_preset ("User", name);
        EXPECT_EQ (sm->get_raw_value (dryWet), 35.0f);
        EXPECT_EQ (sm->get_preset_name(), name);
        file.deleteFile();
    }
}
