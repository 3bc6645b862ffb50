#include "PresetTestSupport.h"

#include "support/TestHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <map>

using namespace ParameterDefinitions;

// Files written by earlier builds must keep loading to the same values: users' projects and
// presets depend on them. The fixtures were written by the code at non-default values; their
// expected values are frozen beside them (ID, tab, the float value with 9 significant digits).

namespace
{
std::map<juce::String, float> readValueTable (const juce::String& fileName)
{
    std::map<juce::String, float> values;
    juce::StringArray lines;
    lines.addLines (testing_support::fixturesFolder().getChildFile (fileName).loadFileAsString());
    for (const auto& line : lines)
    {
        if (line.isEmpty())
            continue;
        const auto id = line.upToFirstOccurrenceOf ("\t", false, false);
        values[id] = (float) line.fromFirstOccurrenceOf ("\t", false, false).getDoubleValue();
    }
    return values;
}

juce::String xmlTextOfChunk (const juce::MemoryBlock& chunk)
{
    const auto* bytes = static_cast<const char*> (chunk.getData());
    return chunk.getSize() > 9 ? juce::String::fromUTF8 (bytes + 8, (int) chunk.getSize() - 9) : juce::String();
}

bool isOutputEq (int index) { return PARAM_IDS[(size_t) index].contains ("OUT_EQ"); }
} // namespace

using StateReview = PresetTest;

TEST_F (StateReview, CommittedHostChunkLoadsEveryValueAndIsWrittenBackByteForByte)
{
    juce::MemoryBlock fixture;
    ASSERT_TRUE (testing_support::fixturesFolder().getChildFile ("host_state_nondefault.chunk").loadFileAsData (fixture));
    const auto expected = readValueTable ("host_state_nondefault_values.tsv");
    ASSERT_EQ (expected.size(), (size_t) NUM_PARAMS);

    processor->setStateInformation (fixture.getData(), (int) fixture.getSize());

    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        const auto& id = PARAM_IDS[(size_t) i];
        ASSERT_EQ (expected.count (id), 1u) << id;
        EXPECT_NE (expected.at (id), PARAM_DEFAULTS[(size_t) i]) << id << ": the fixture holds a non-default value";
        EXPECT_EQ (sm->get_raw_value (i), expected.at (id)) << id << " (plain value in its own unit)";
    }
    EXPECT_EQ (sm->get_preset_name (true), "Fixture State*");
    EXPECT_EQ (sm->get_preset_folder(), "Factory/Bass");

    // The same state is written as the same bytes: attribute names, order and number texts unchanged.
    juce::MemoryBlock rewritten;
    processor->getStateInformation (rewritten);
    EXPECT_EQ (xmlTextOfChunk (rewritten), xmlTextOfChunk (fixture));
    EXPECT_TRUE (rewritten == fixture);
}

TEST_F (StateReview, CommittedPresetLoadsEveryStoredValueAndIsWrittenBackByteForByte)
{
    const auto fixture = testing_support::fixturesFolder().getChildFile ("preset_nondefault_with_eq.vortane");
    const auto expected = readValueTable ("preset_nondefault_with_eq_values.tsv");
    ASSERT_EQ (expected.size(), 140u + 147u) << "every preset-saved parameter and the whole lane output EQ";
    for (const auto& [id, value] : expected)
        EXPECT_NE (value, PARAM_DEFAULTS[(size_t) sm->get_parameter_index (id)]) << id << ": the fixture holds a non-default value";

    for (const bool saveEq : { false, true })
    {
        SCOPED_TRACE (saveEq ? "saveEqToPreset on" : "saveEqToPreset off");
        TearDown();
        SetUp();
        ASSERT_TRUE (fixture.copyFileTo (sm->user_presets_folder.getChildFile ("Fixture Preset.vortane")));
        sm->set_save_eq_to_preset (saveEq);

        sm->load_preset ("User", "Fixture Preset");

        for (int i = 0; i < NUM_PARAMS; ++i)
        {
            const auto& id = PARAM_IDS[(size_t) i];
            const bool taken = PARAM_IS_SAVED_IN_PRESET[(size_t) i] || (saveEq && isOutputEq (i));
            const auto want = taken ? expected.at (id) : PARAM_DEFAULTS[(size_t) i];
            EXPECT_EQ (sm->get_raw_value (i), want) << id << (taken ? " (from the file)" : " (kept at its default)");
        }
        sm->publish_preset_modified();
        EXPECT_EQ (sm->get_preset_name (true), "Fixture Preset") << "loaded, not modified";
        EXPECT_EQ (sm->get_preset_folder(), "User");

        const auto metadata = sm->read_preset_metadata ("User", "Fixture Preset");
        EXPECT_EQ (metadata.creator, "Fixture Maker");
        EXPECT_EQ (metadata.description, "Non-default values");
        EXPECT_EQ (metadata.tags, (juce::StringArray { "Warm", "Dark" }));

        if (saveEq)
        {
            // Saved again under its name it is the same file, byte for byte.
            ASSERT_TRUE (sm->save_preset (metadata));
            juce::MemoryBlock original, resaved;
            fixture.loadFileAsData (original);
            sm->user_presets_folder.getChildFile ("Fixture Preset.vortane").loadFileAsData (resaved);
            EXPECT_TRUE (resaved == original);
        }
    }
}

// A preset load ends in an undo barrier: the name and folder it sets belong to the load, so no
// undo step can put the document's stored name next to the loaded values.
TEST_F (StateReview, PresetLoadLeavesNothingToUndoNotEvenTheName)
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

// Host chunks that hold only part of the state: what the chunk lacks keeps its value, a PARAM
// without a value takes the parameter's default.
TEST_F (StateReview, PartialHostStateKeepsWhatItLacks)
{
    constexpr int gain = ParamIndex::lane (0, ParamIndex::Lane::GAIN);                      // dB, default 0
    constexpr int dryWet = ParamIndex::slot (0, ParamIndex::Slot::DRYWET);                  // %
    constexpr int eqFreq = ParamIndex::laneEqBand (0, 0, ParamIndex::Lane::Band::FREQ);     // Hz, non-host
    constexpr int eqGain = ParamIndex::laneEqBand (0, 2, ParamIndex::Lane::Band::GAIN);     // dB, non-host

    struct Case
    {
        const char* name;
        const char* xml;
        float gainDb, dryWetPercent, eqFreqHz, eqGainDb;
    };
    const float defaultGain = PARAM_DEFAULTS[(size_t) gain];
    const Case cases[] = {
        { "a host parameter without PARAM keeps its value",
          R"(<STATE><PARAMETERS><PARAM id="FX_A_DRYWET" value="12"/></PARAMETERS><PROPERTIES LANE_1_OUT_EQ_1_FREQ="55"/></STATE>)",
          6.0f, 12.0f, 55.0f, -3.0f },
        { "a PARAM without value takes the default",
          R"(<STATE><PARAMETERS><PARAM id="LANE_1_GAIN"/></PARAMETERS></STATE>)", defaultGain, 70.0f, 200.0f, -3.0f },
        { "no PARAMETERS keeps every host parameter",
          R"(<STATE><PROPERTIES LANE_1_OUT_EQ_3_GAIN="4.5"/></STATE>)", 6.0f, 70.0f, 200.0f, 4.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sm->set_parameter_value (gain, 6.0f);
        sm->set_parameter_value (dryWet, 70.0f);
        sm->set_parameter_value (eqFreq, 200.0f);
        sm->set_parameter_value (eqGain, -3.0f);

        const auto xml = juce::parseXML (c.xml);
        ASSERT_NE (xml, nullptr);
        sm->load_state (xml.get(), false);

        EXPECT_EQ (sm->get_raw_value (gain), c.gainDb);
        EXPECT_EQ (sm->get_raw_value (dryWet), c.dryWetPercent);
        EXPECT_EQ (sm->get_raw_value (eqFreq), c.eqFreqHz);
        EXPECT_EQ (sm->get_raw_value (eqGain), c.eqGainDb);
        EXPECT_EQ (sm->get_preset_name(), "INIT") << "no PRESET element: the preset tree is emptied";
        EXPECT_EQ (sm->get_preset_folder(), "Factory");
    }
}

// A new instance: the defaults in place, no change flags, nothing to mark modified, the header to
// be refreshed.
TEST_F (StateReview, NewInstanceHoldsDefaultsAndIsNotModified)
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
TEST_F (StateReview, PresetActionsSetTheModifiedMarkAndHeaderRefresh)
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
TEST_F (StateReview, NameBeginningWithATildeIsAnOrdinaryPreset)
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
