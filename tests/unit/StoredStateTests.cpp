// Stored state keeps loading: files written by earlier builds, and host chunks that hold only part
// of the state.
#include "PresetTestSupport.h"

#include "support/TestHelpers.h"

#include <map>

using namespace ParameterDefinitions;

// Files written by earlier builds must keep loading to the same values: users' projects and
// presets depend on them. The fixtures were written by the code at non-default values; their
// expected values are frozen beside them (ID, tab, the float value with 9 significant digits).

namespace
{
juce::String xmlTextOfChunk (const juce::MemoryBlock& chunk)
{
    const auto* bytes = static_cast<const char*> (chunk.getData());
    return chunk.getSize() > 9 ? juce::String::fromUTF8 (bytes + 8, (int) chunk.getSize() - 9) : juce::String();
}

bool isOutputEq (int index) { return PARAM_IDS[(size_t) index].contains ("OUT_EQ"); }
} // namespace

using StoredState = PresetTest;

TEST_F (StoredState, CommittedHostChunkLoadsEveryValueAndIsWrittenBackByteForByte)
{
    juce::MemoryBlock fixture;
    ASSERT_TRUE (testing_support::fixturesFolder().getChildFile ("host_state_nondefault.chunk").loadFileAsData (fixture));
    const auto expected = testing_support::readFixtureValues ("host_state_nondefault_values.tsv");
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

TEST_F (StoredState, CommittedPresetLoadsEveryStoredValueAndIsWrittenBackByteForByte)
{
    const auto fixture = testing_support::fixturesFolder().getChildFile ("preset_nondefault_with_eq.vortane");
    const auto expected = testing_support::readFixtureValues ("preset_nondefault_with_eq_values.tsv");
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

// Host chunks that hold only part of the state: what the chunk lacks keeps its value, a PARAM
// without a value takes the parameter's default.
TEST_F (StoredState, PartialHostStateKeepsWhatItLacks)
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
