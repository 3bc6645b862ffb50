// The factory preset table: its reader refuses every kind of bad line with a message that names the
// line, and a preset generated from it loads through load_preset as exactly the table's values.
#include "StateManagerTestSupport.h"
#include "presets/PresetGenerator.h"
#include "presets/PresetTable.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace ParameterDefinitions;
using vortane::presets::parseTable;
using testing_support::parameterIndexOf;

namespace
{

// A table of one good preset (lines 1-6) followed by the lines under test (from line 7).
juce::String tableWith (const juce::String& extraLines)
{
    return "folder: Drums\n"
           "preset: Good One\n"
           "description: Does a thing.\n"
           "tags: Drums, Punchy\n"
           "intent: punch crest_db=2\n"
           "LANE_1_FX_A = on\n"
           + extraLines;
}

struct BadLineCase
{
    // Ends the test's name, so it must be unique among the cases and made of letters, digits or
    // underscores; GoogleTest rejects other names.
    const char* label;
    const char* lines; // appended from line 7
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadLineCase. Without it a failing case would be printed as raw bytes.
void PrintTo (const BadLineCase& c, std::ostream* os) { *os << c.label; }

class PresetTableBadLine : public ::testing::TestWithParam<BadLineCase>
{
};
} // namespace

TEST_P (PresetTableBadLine, IsRefusedWithItsLineAndReason)
{
    const auto& c = GetParam();
    const auto result = parseTable (tableWith (c.lines), "Drums.preset-table");
    // Exactly one error: a second complaint about the same fault fails the case too. It is an
    // ASSERT because the next line reads errors[0].
    ASSERT_EQ (result.errors.size(), 1) << result.errors.joinIntoString ("\n");
    EXPECT_EQ (result.errors[0], juce::String (c.message));
    EXPECT_TRUE (result.presets.empty()) << "a table with a fault yields nothing to write";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PresetTableBadLine,
    ::testing::Values (
        BadLineCase { "UnknownId", "FX_A_DELAY_TIM = 250 ms\n", "Drums.preset-table:7: unknown parameter ID 'FX_A_DELAY_TIM'" },
        BadLineCase { "NotHeldByPresets", "LANE_1_GAIN = 3 dB\n",
                      "Drums.preset-table:7: LANE_1_GAIN is not held by presets (it stays as the user set it)" },
        BadLineCase { "DetectionNotHeld", "TD_THRESHOLD_A = -20\n",
                      "Drums.preset-table:7: TD_THRESHOLD_A is not held by presets (it stays as the user set it)" },
        BadLineCase { "OutputEqWithoutFlag", "LANE_2_OUT_EQ_5_GAIN = 3 dB\n",
                      "Drums.preset-table:7: LANE_2_OUT_EQ_5_GAIN is held only by presets that include the output EQ "
                      "(add 'output-eq: yes')" },
        BadLineCase { "AboveRange", "FX_A_DELAY_TIME = 2000 ms\n",
                      "Drums.preset-table:7: 2000 ms is out of the range of FX_A_DELAY_TIME (0 to 1000 ms)" },
        BadLineCase { "BelowRange", "FX_A_PITCH_FREQ_SHIFT = -25\n",
                      "Drums.preset-table:7: -25 is out of the range of FX_A_PITCH_FREQ_SHIFT (-24 to 24 st)" },
        BadLineCase { "BetweenSteps", "FX_A_DELAY_TIME = 250.5 ms\n",
                      "Drums.preset-table:7: 250.5 ms is between the steps of FX_A_DELAY_TIME (steps of 1 ms; nearest 251)" },
        BadLineCase { "UnknownChoice", "FX_A_EFFECT = chorus\n",
                      "Drums.preset-table:7: 'chorus' is not a choice of FX_A_EFFECT (one of: bitcrush, delay, flanger, "
                      "grain, overdrive, pitch, reverb, repeater, waveshaper)" },
        BadLineCase { "ChoiceByNumber", "FX_A_EFFECT = 6\n",
                      "Drums.preset-table:7: '6' is not a choice of FX_A_EFFECT (one of: bitcrush, delay, flanger, "
                      "grain, overdrive, pitch, reverb, repeater, waveshaper)" },
        BadLineCase { "WrongUnit", "FX_A_DELAY_TIME = 250 Hz\n",
                      "Drums.preset-table:7: '250 Hz' is no value of FX_A_DELAY_TIME (a number in ms)" },
        BadLineCase { "NotANumber", "LANE_2_FX_B = maybe\n",
                      "Drums.preset-table:7: 'maybe' is no value of LANE_2_FX_B (a number, or on/off)" },
        BadLineCase { "InitValue", "FX_A_DELAY_TIME = 200 ms\n",
                      "Drums.preset-table:7: FX_A_DELAY_TIME = 200 ms is INIT's value; the table holds only what differs" },
        BadLineCase { "SetTwice", "LANE_1_FX_A = 1\n", "Drums.preset-table:7: LANE_1_FX_A is set twice (first on line 6)" },
        BadLineCase { "UnknownTag", "tags: Groovy\n", "Drums.preset-table:7: unknown tag 'Groovy'" },
        BadLineCase { "TagTwice", "tags: drums\n", "Drums.preset-table:7: tag 'drums' given twice" },
        BadLineCase { "TooManyTags", "tags: Warm, Dark, Airy, Lo-Fi\n",
                      "Drums.preset-table:2: preset 'Good One' has 6 tags; a preset has 2 to 5" },
        BadLineCase { "TooFewTags", "preset: Second\ndescription: d\ntags: Drums\nintent: punch\n",
                      "Drums.preset-table:7: preset 'Second' has 1 tags; a preset has 2 to 5" },
        BadLineCase { "DuplicateNameIgnoringCase", "preset: good one\ndescription: d\ntags: Drums, Dark\nintent: punch\n",
                      "Drums.preset-table:7: duplicate preset name 'good one' in folder Drums (first on line 2)" },
        BadLineCase { "NoIntent", "preset: Second\ndescription: d\ntags: Drums, Dark\n",
                      "Drums.preset-table:7: preset 'Second' has no intent" },
        BadLineCase { "NoDescription", "preset: Second\ntags: Drums, Dark\nintent: punch\n",
                      "Drums.preset-table:7: preset 'Second' has no description" },
        BadLineCase { "NameWithSlash", "preset: Kick/Snare\ndescription: d\ntags: Drums, Dark\nintent: punch\n",
                      "Drums.preset-table:7: 'Kick/Snare' is not a usable preset name (a file name without control "
                      "characters or \"#@,;:<>*^|?\\/)" },
        BadLineCase { "InitName", "preset: init\ndescription: d\ntags: Drums, Dark\nintent: punch\n",
                      "Drums.preset-table:7: 'INIT' is the name of the init preset" },
        BadLineCase { "OutputEqWord", "output-eq: sometimes\n", "Drums.preset-table:7: output-eq is 'yes' or 'no', not 'sometimes'" },
        BadLineCase { "UnknownKey", "creator: Someone\n", "Drums.preset-table:7: unknown key 'creator:'" },
        BadLineCase { "NeitherKeyNorParameter", "just words\n",
                      "Drums.preset-table:7: expected 'key: value' or 'PARAM_ID = value'" },
        BadLineCase { "SecondFolder", "folder: Bass\n", "Drums.preset-table:7: a second 'folder:' (the first is on line 1)" },
        BadLineCase { "DetectionOfANonDetectionParameter", "detection: FX_A_DRYWET=50\n",
                      "Drums.preset-table:7: 'FX_A_DRYWET=50' is not a detection setting (TD_... = value, or 'fit')" },
        BadLineCase { "DetectionWithoutValue", "detection: TD_THRESHOLD_A\n",
                      "Drums.preset-table:7: 'TD_THRESHOLD_A' is not a detection setting (TD_... = value, or 'fit')" },
        BadLineCase { "DetectionPeakOnAPlainValue", "detection: TD_HOLD_A=peak-5\n",
                      "Drums.preset-table:7: 'TD_HOLD_A=peak-5': only a dB threshold can be set relative to the peak (peak-8)" },
        BadLineCase { "DetectionPeakNotANumber", "detection: TD_THRESHOLD_B=peak minus 5\n",
                      "Drums.preset-table:7: 'TD_THRESHOLD_B=peak minus 5': only a dB threshold can be set relative to the peak (peak-8)" },
        BadLineCase { "DetectionOutOfRange", "detection: TD_THRESHOLD_B=-80\n",
                      "Drums.preset-table:7: -80 is out of the range of TD_THRESHOLD_B (-70 to 6 dB)" },
        BadLineCase { "SecondDetection", "detection: fit\ndetection: fit\n", "Drums.preset-table:8: a second 'detection:' line" }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (PresetTable, FolderMustComeFirstAndBeUsable)
{
    auto result = parseTable ("preset: A\n", "t");
    EXPECT_EQ (result.errors.joinIntoString ("|"), "t:1: 'preset:' before the table's 'folder:'|t: no 'folder:' line");
    result = parseTable ("folder: ../Up\n", "t");
    EXPECT_EQ (result.errors[0], "t:1: '../Up' is not a usable folder name");
    // A plain name, yet refused like the path that climbs upwards: User is the folder of the
    // user's own presets.
    result = parseTable ("folder: User\n", "t");
    EXPECT_EQ (result.errors[0], "t:1: 'User' is not a usable folder name");
}

// Values in the forms the editor shows, tags in the save dialog's order, intents and exceptions as data.
TEST (PresetTable, ReadsValuesInTheirOwnUnitsAndChoiceTexts)
{
    // The layout varies: a comment before the folder line, a blank line after it, an indented
    // parameter, '=' with and without spaces. Choice texts match whatever their case, so 'Delay'
    // is the 'delay' of the error messages above.
    const auto result = parseTable ("# comment\n"
                                    "folder: Full Mix\n"
                                    "\n"
                                    "preset: Wide Echo 1.5\n"
                                    "description: Echoes; try feedback.\n"
                                    "tags: Full Mix, Warm, Aggressive\n"
                                    "intent: width side_db=3 on lanes 1 and 2\n"
                                    "intent: ambience\n"
                                    "exception: loudness +4 dB because of the tail\n"
                                    "output-eq: yes\n"
                                    "  FX_A_EFFECT = Delay\n"
                                    "FX_A_DELAY_TIME=250 ms\n"
                                    "FX_A_DELAY_TIME_SYNC = 1/8\n"
                                    "FX_A_PITCH_HZ_MODE = on\n"
                                    "FX_A_GRAIN_PITCH = -7.25 st\n"
                                    "LANE_3_FX_C = 1\n"
                                    "LANE_1_OUT_EQ_1_SLOPE = 24 dB/oct\n"
                                    "LANE_1_OUT_EQ_8_TYPE = high shelf\n",
                                    "t");
    ASSERT_TRUE (result.ok()) << result.errors.joinIntoString ("\n");
    ASSERT_EQ (result.presets.size(), 1u);
    const auto& p = result.presets[0];
    // The '1.5' in the name must stay whole and not be cut at the dot like a file extension.
    EXPECT_EQ (p.relativePath(), "Factory/Full Mix/Wide Echo 1.5");
    // The line gives Full Mix, Warm, Aggressive, so this order comes from the reader.
    EXPECT_EQ (p.tags.joinIntoString (","), "Aggressive,Warm,Full Mix");
    EXPECT_TRUE (p.includesOutputEq);
    ASSERT_EQ (p.intents.size(), 2u);
    // An intent line splits in three: the first word is the kind, key=value words become
    // arguments, kept as text, and the remaining words stay together in rest.
    EXPECT_EQ (p.intents[0].kind, "width");
    EXPECT_EQ (p.intents[0].arguments["side_db"], "3");
    EXPECT_EQ (p.intents[0].rest, "on lanes 1 and 2");
    EXPECT_EQ (p.exceptions[0], "loudness +4 dB because of the tail");

    // Listed in the order of the lines above, since the loop compares position by position.
    // Choices are stored as zero-based positions: of the effects named in the error messages,
    // bitcrush is 0 and delay 1. 'on' becomes 1.
    const std::vector<std::pair<const char*, float>> expected {
        { "FX_A_EFFECT", 1.0f },         { "FX_A_DELAY_TIME", 250.0f },      { "FX_A_DELAY_TIME_SYNC", 5.0f },
        { "FX_A_PITCH_HZ_MODE", 1.0f },  { "FX_A_GRAIN_PITCH", -7.25f },     { "LANE_3_FX_C", 1.0f },
        { "LANE_1_OUT_EQ_1_SLOPE", 3.0f }, { "LANE_1_OUT_EQ_8_TYPE", 5.0f },
    };
    // Sizes first, or the loop could read past the end of p.values.
    ASSERT_EQ (p.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (PARAM_IDS[(size_t) p.values[i].index], expected[i].first);
        EXPECT_FLOAT_EQ (p.values[i].value, expected[i].second) << expected[i].first;
    }
}

// The detection a description advises, kept as data for the tests: values in the parameter's own
// unit, dB thresholds relative to the material's peak, or the one-click fit; none by default.
TEST (PresetTable, ReadsTheDetectionSettingADescriptionAdvises)
{
    const auto result = parseTable (tableWith ("detection: TD_THRESHOLD_A=peak-5, TD_THRESHOLD_B = peak - 25 dB, TD_HOLD_A=20 ms\n"
                                               "preset: Fitted\ndescription: d\ntags: Drums, Dark\nintent: punch\ndetection: fit\n"
                                               "preset: Plain\ndescription: d\ntags: Drums, Dark\nintent: punch\n"),
                                    "Drums.preset-table");
    ASSERT_TRUE (result.ok()) << result.errors.joinIntoString ("\n");
    ASSERT_EQ (result.presets.size(), 3u);
    const auto& d = result.presets[0].detection;
    ASSERT_EQ (d.size(), 3u);
    EXPECT_EQ (d[0].index, parameterIndexOf ("TD_THRESHOLD_A"));
    // 'peak-5' is stored as the offset -5 with this flag set, not as a level: for material peaking
    // at -3 dB it means a threshold of -8 dB.
    EXPECT_TRUE (d[0].relativeToPeak);
    EXPECT_FLOAT_EQ (d[0].value, -5.0f);
    EXPECT_EQ (d[1].index, parameterIndexOf ("TD_THRESHOLD_B"));
    EXPECT_TRUE (d[1].relativeToPeak);
    EXPECT_FLOAT_EQ (d[1].value, -25.0f);
    EXPECT_EQ (d[2].index, parameterIndexOf ("TD_HOLD_A"));
    EXPECT_FALSE (d[2].relativeToPeak);
    EXPECT_FLOAT_EQ (d[2].value, 20.0f);
    EXPECT_FALSE (result.presets[0].detectionFit);
    EXPECT_TRUE (result.presets[1].detectionFit);
    // Fit is a flag of its own and adds no entry here, so the list alone cannot tell Fitted from
    // Plain.
    EXPECT_TRUE (result.presets[1].detection.empty());
    EXPECT_TRUE (result.presets[2].detection.empty());
    // Plain follows Fitted in the text, so this also shows that fit does not carry over to the
    // next preset.
    EXPECT_FALSE (result.presets[2].detectionFit);
}

TEST (PresetTable, TwoFilesClaimingOneFolderAreRefused)
{
    const auto folder = juce::File::createTempFile ("tables");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    folder.getChildFile ("a.preset-table").replaceWithText (tableWith (""));
    // Renamed so that the shared folder is the one clash between the two tables.
    folder.getChildFile ("b.preset-table").replaceWithText (tableWith ("").replace ("Good One", "Other"));
    const auto result = vortane::presets::readTables (folder);
    // Removed before the assertions, since a failing ASSERT returns at once and would leave the
    // directory behind.
    folder.deleteRecursively();
    ASSERT_EQ (result.errors.size(), 1);
    EXPECT_EQ (result.errors[0], "b.preset-table: folder Drums is also the folder of a.preset-table");
}

// ---- generated files load as the table says -------------------------------------------------------------

namespace
{
// Finds the tables by their place relative to the fixtures directory: two levels up, then
// presets/factory. If either directory moves, this path has to follow.
const juce::File committedTables()
{
    return juce::File (VORTANE_FIXTURES_DIR).getParentDirectory().getParentDirectory().getChildFile ("presets/factory");
}

// A user's state before loading: values no preset holds, a preset-held value the table leaves at
// INIT, and an output EQ band.
const std::vector<std::pair<const char*, float>> userValues {
    { "LANE_1_GAIN", 4.5f },           { "TD_THRESHOLD_A", -21.0f },       { "GLOBAL_MIX", 80.0f },
    { "FX_C_REVERB_WIDTH", 30.0f },    { "LANE_2_OUT_EQ_5_GAIN", -6.0f }, { "LANE_2_OUT_EQ_5_ON", 1.0f },
    { "LANE_3_OUT_EQ_ENABLE", 1.0f },
};

// Matches band parameters such as LANE_2_OUT_EQ_5_GAIN as well as the switch LANE_3_OUT_EQ_ENABLE.
// The index is not checked, so it must lie in 0 to NUM_PARAMS - 1.
bool isOutputEq (int index) { return PARAM_IDS[(size_t) index].contains ("OUT_EQ"); }

class GeneratedPresetLoad : public StateManagerTest, public ::testing::WithParamInterface<bool>
{
};
} // namespace

// Every committed preset is written by the generator, then loaded over a user's state with the
// user's "Include Output EQ" off and on. Oracle: each value the preset holds is the table's value
// or else INIT's; output EQ values change only when both the preset and the user include the EQ;
// everything else stays as the user set it.
TEST_P (GeneratedPresetLoad, LeavesExactlyTheTablesValues)
{
    const bool userIncludesEq = GetParam();
    const auto tables = vortane::presets::readTables (committedTables());
    ASSERT_TRUE (tables.ok()) << tables.errors.joinIntoString ("\n");
    // Without this an empty list would pass, as the loop below would have nothing to check.
    ASSERT_FALSE (tables.presets.empty());

    const auto written = vortane::presets::writeFactoryLibrary (tables.presets, sm->presets_folder);
    ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();

    for (const auto& preset : tables.presets)
    {
        SCOPED_TRACE (preset.relativePath().toStdString());
        ASSERT_TRUE (sm->set_save_eq_to_preset (userIncludesEq).wasOk());
        std::vector<float> before ((size_t) NUM_PARAMS);
        // Clears what the previous round's preset left behind. The order matters: after
        // userValues, the defaults would overwrite them.
        for (int i = 0; i < NUM_PARAMS; ++i)
            sm->set_parameter_value (i, PARAM_DEFAULTS[(size_t) i]);
        for (const auto& [id, value] : userValues)
            sm->set_parameter_value (parameterIndexOf (id), value);
        // Read back through get_raw_value, as the final comparison is, so both sides hold the
        // value as stored even if it differs slightly from the one set.
        for (int i = 0; i < NUM_PARAMS; ++i)
            before[(size_t) i] = sm->get_raw_value (i);

        sm->load_preset ("Factory/" + preset.folder, preset.name);
        EXPECT_EQ (sm->get_preset_name(), preset.name);
        EXPECT_EQ (sm->get_preset_folder(), "Factory/" + preset.folder);

        const auto metadata = sm->read_preset_metadata ("Factory/" + preset.folder, preset.name);
        // The tables cannot supply this, as 'creator:' is refused as an unknown key; the name has
        // to come from the generator.
        EXPECT_EQ (metadata.creator, "VORTANE");
        EXPECT_EQ (metadata.description, preset.description);
        EXPECT_EQ (metadata.tags, preset.tags);

        for (int i = 0; i < NUM_PARAMS; ++i)
        {
            const auto index = (size_t) i;
            // With the user's setting on and a preset marked 'output-eq: yes',
            // LANE_2_OUT_EQ_5_GAIN goes from -6 to the table's value or the default; in the other
            // three combinations it stays at -6. LANE_1_GAIN stays at 4.5 in all four, since
            // presets do not hold it.
            const bool loaded = PARAM_IS_SAVED_IN_PRESET[index] || (isOutputEq (i) && userIncludesEq && preset.includesOutputEq);
            float expected = before[index];
            if (loaded)
            {
                expected = PARAM_DEFAULTS[index];
                // The default stands when no setting names this index; a user's FX_C_REVERB_WIDTH
                // of 30 then gives way to it. The reader refuses an ID set twice, so at most one
                // setting matches and the loop needs no break.
                for (const auto& setting : preset.values)
                    if (setting.index == i)
                        expected = setting.value;
            }
            // Compared exactly: a value has to come through table, preset file and loading without
            // rounding.
            EXPECT_EQ (sm->get_raw_value (i), expected) << PARAM_IDS[index];
        }
    }
}

INSTANTIATE_TEST_SUITE_P (UserIncludesOutputEq, GeneratedPresetLoad, ::testing::Values (false, true),
                          [] (const auto& info) { return std::string (info.param ? "On" : "Off"); });
