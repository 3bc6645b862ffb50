/*
 * Checks the two conversions between a parameter's plain value and the text shown for it:
 * parameter_value_to_text and parameter_text_to_value. Two tables of hand-written cases pin each
 * direction on its own, including texts the writer does not produce but the reader must still
 * accept. Single tests then cover numbers past the float range, non-finite values and indices
 * outside the parameter table. Three loops walk the host parameters and feed the text of a value
 * back into the reader, so the two directions are also held to each other. The last test repeats a
 * few conversions under a changed process locale and puts the old one back before it checks the
 * results.
 */
#include <gtest/gtest.h>

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "parameters/ParameterText.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

using namespace ParameterDefinitions;

namespace
{
constexpr int TD_THRESHOLD_A = ParamIndex::TD_THRESHOLD_A;
// Slots and lanes count from 0 here while the names start at A and 1, so FX_C is slot 2 and LANE_2
// is lane 1.
const int FX_A_EFFECT = ParamIndex::slot (0, ParamIndex::Slot::EFFECT);
const int FX_B_EFFECT = ParamIndex::slot (1, ParamIndex::Slot::EFFECT);
const int FX_A_DELAY_TIME_SYNC = ParamIndex::slot (0, ParamIndex::Slot::DELAY_TIME_SYNC);
const int FX_A_DELAY_TIME = ParamIndex::slot (0, ParamIndex::Slot::DELAY_TIME);
const int FX_A_BITCRUSH_RATE = ParamIndex::slot (0, ParamIndex::Slot::BITCRUSH_RATE);
const int FX_A_OVERDRIVE_FREQ = ParamIndex::slot (0, ParamIndex::Slot::OVERDRIVE_FREQ);
const int FX_A_DRYWET = ParamIndex::slot (0, ParamIndex::Slot::DRYWET);
const int FX_A_DELAY_FEEDBACK = ParamIndex::slot (0, ParamIndex::Slot::DELAY_FEEDBACK);
const int FX_A_GRAIN_RATE_SYNC = ParamIndex::slot (0, ParamIndex::Slot::GRAIN_RATE_SYNC);
const int FX_C_REVERB_PREDELAY_SYNC = ParamIndex::slot (2, ParamIndex::Slot::REVERB_PREDELAY_SYNC);
const int LANE_1_MUTE = ParamIndex::lane (0, ParamIndex::Lane::MUTE);
const int LANE_2_GAIN = ParamIndex::lane (1, ParamIndex::Lane::GAIN);
} // namespace

//==============================================================================
struct ToTextCase
{
    // Becomes the test's name through the lambda at the end of the table, so it must be unique
    // within that table and hold only letters, digits and underscores, or GoogleTest refuses it.
    const char* label;
    int index;
    // The value in the parameter's own unit, or the list position for a choice, not the host's
    // position from 0 to 1.
    float value;
    // Counts characters of the finished text, unit included: "-6.20 dB" cut to 4 is "-6.2". Zero
    // or a negative number means no limit.
    int maximumLength;
    const char* expected;
};

// GoogleTest finds this through the argument's namespace, so it has to stay in the same one as
// ToTextCase. Without it a failure would print the struct as raw bytes.
void PrintTo (const ToTextCase& c, std::ostream* os) { *os << c.label; }

class ParameterValueToText : public ::testing::TestWithParam<ToTextCase>
{
};

TEST_P (ParameterValueToText, ShowsTheExpectedText)
{
    const auto& c = GetParam();
    // Both sides are juce::String, so the characters are compared and not the addresses of the
    // literals.
    EXPECT_EQ (parameter_value_to_text (c.index, c.value, c.maximumLength), juce::String (c.expected))
        << "index " << c.index << " value " << c.value;
}

// A choice value is cut toward zero to a list position: 3.7 shows entry 3, "1/4", and -0.5 shows
// entry 0. The effect list has positions 0 to 8, so 9 and -1 fall outside and show as plain
// numbers. 1.0e10 does not fit an int, so the range has to be settled before any conversion to
// one. Whole numbers show no decimals, others two, decided before rounding: -0.996 is not whole
// and gives "-1.00", not "-1". An empty unit still leaves its blank at the end, while ":1" joins
// its number and switch texts carry no blank.
INSTANTIATE_TEST_SUITE_P (
    Cases, ParameterValueToText,
    ::testing::Values (
        ToTextCase { "WholeNumberBlankUnit", TD_THRESHOLD_A, -6.0f, 0, "-6 dB" },
        ToTextCase { "TwoDecimals", TD_THRESHOLD_A, -6.2f, 0, "-6.20 dB" },
        ToTextCase { "CutToMaximumLength", TD_THRESHOLD_A, -6.2f, 4, "-6.2" },
        ToTextCase { "MaximumLengthOneCutsAChoice", FX_A_EFFECT, 5.0f, 1, "p" },
        ToTextCase { "MaximumLengthAboveTheLengthKeepsAll", TD_THRESHOLD_A, -6.2f, 100, "-6.20 dB" },
        ToTextCase { "MaximumLengthNegativeKeepsAll", TD_THRESHOLD_A, -6.2f, -1, "-6.20 dB" },
        ToTextCase { "MaximumLengthTwentyAsTheEditorAsks", FX_A_EFFECT, 8.0f, 20, "waveshaper " },
        ToTextCase { "ChoiceEndsInABlank", FX_A_EFFECT, 5.0f, 0, "pitch " },
        ToTextCase { "FirstChoice", FX_A_EFFECT, 0.0f, 0, "bitcrush " },
        ToTextCase { "LastChoice", FX_A_EFFECT, 8.0f, 0, "waveshaper " },
        ToTextCase { "ContinuousChoiceTruncates", FX_A_DELAY_TIME_SYNC, 3.7f, 0, "1/4 " },
        ToTextCase { "ContinuousChoiceJustBelowTheLast", FX_A_DELAY_TIME_SYNC, 8.99f, 0, "1/24 " },
        ToTextCase { "ChoiceFractionTruncatesTowardZero", FX_A_EFFECT, 8.9f, 0, "waveshaper " },
        ToTextCase { "BetweenMinusOneAndZeroIsTheFirstChoice", FX_A_EFFECT, -0.5f, 0, "bitcrush " },
        ToTextCase { "ChoiceAtTheEndIsANumber", FX_A_EFFECT, 9.0f, 0, "9 " },
        ToTextCase { "ChoiceBeyondTheEndIsANumber", FX_A_EFFECT, 12.5f, 0, "12.50 " },
        ToTextCase { "ChoiceMinusOneIsANumber", FX_A_EFFECT, -1.0f, 0, "-1 " },
        ToTextCase { "ChoiceBelowMinusOneIsANumber", FX_A_EFFECT, -3.5f, 0, "-3.50 " },
        ToTextCase { "HugeChoiceIsANumber", FX_A_EFFECT, 1.0e10f, 0, "10000000000 " },
        ToTextCase { "ScopeChoiceWithUnit", ParamIndex::TD_AMPLITUDE_SCOPE, 2.5f, 0, "18 dB" },
        ToTextCase { "ModeChoice", ParamIndex::TD_DETECTION_MODE, 2.0f, 0, "Adaptive " },
        ToTextCase { "PredelayFirstEntryIsTheTextZero", FX_C_REVERB_PREDELAY_SYNC, 0.0f, 0, "0 " },
        ToTextCase { "PredelayLastEntry", FX_C_REVERB_PREDELAY_SYNC, 11.0f, 0, "1/1 " },
        ToTextCase { "SteppedSwitchOn", ParamIndex::GLOBAL_BYPASS, 1.0f, 0, "On" },
        ToTextCase { "SteppedSwitchOff", ParamIndex::GLOBAL_BYPASS, 0.0f, 0, "Off" },
        ToTextCase { "SwitchCutToMaximumLength", ParamIndex::GLOBAL_BYPASS, 0.0f, 2, "Of" },
        // A lane's mute is stored as 1 while the lane plays; on above 0.5, as the processor reads it.
        ToTextCase { "MuteStoredOneIsPlaying", LANE_1_MUTE, 1.0f, 0, "Playing" },
        ToTextCase { "MuteStoredZeroIsMuted", LANE_1_MUTE, 0.0f, 0, "Muted" },
        ToTextCase { "MuteAtHalfIsMuted", LANE_1_MUTE, 0.5f, 0, "Muted" },
        ToTextCase { "MuteJustAboveHalfIsPlaying", LANE_1_MUTE, 0.51f, 0, "Playing" },
        ToTextCase { "ContinuousSendAboveHalfIsOn", ParamIndex::laneSend (2, 2), 0.7f, 0, "On" },
        ToTextCase { "Percent", ParamIndex::GLOBAL_MIX, 100.0f, 0, "100 %" },
        ToTextCase { "BitcrushHz", FX_A_BITCRUSH_RATE, 20000.0f, 0, "20000 Hz" },
        ToTextCase { "OverdriveHz", FX_A_OVERDRIVE_FREQ, 1000.0f, 0, "1000 Hz" },
        ToTextCase { "SlotMixPercent", FX_A_DRYWET, 100.0f, 0, "100 %" },
        ToTextCase { "EmptyUnitEndsInABlank", FX_A_DELAY_FEEDBACK, 50.0f, 0, "50 " },
        ToTextCase { "Milliseconds", FX_A_DELAY_TIME, 200.0f, 0, "200 ms" },
        ToTextCase { "LaneGainTenth", LANE_2_GAIN, 0.1f, 0, "0.10 dB" },
        ToTextCase { "NegativeZeroIsZero", LANE_2_GAIN, -0.0f, 0, "0 dB" },
        ToTextCase { "TwelvePointThree", LANE_2_GAIN, 12.3f, 0, "12.30 dB" },
        ToTextCase { "RatioJoinsItsNumber", ParamIndex::GLOBAL_SC_RATIO, 64.0f, 0, "64:1" },
        // Rounded from the float's exact value: 2.675f is 2.67499995..., 1.005f is 1.00499999...
        ToTextCase { "RoundsTheExactFloatDown", LANE_2_GAIN, 2.675f, 0, "2.67 dB" },
        ToTextCase { "RoundsTheExactFloatDownNearOne", LANE_2_GAIN, 1.005f, 0, "1.00 dB" },
        ToTextCase { "RoundsUp", LANE_2_GAIN, -0.996f, 0, "-1.00 dB" },
        ToTextCase { "SmallFraction", ParamIndex::tdFilter (0, ParamIndex::TdFilter::LOW_CUT_Q), 0.707f, 0, "0.71 " }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
struct ToValueCase
{
    const char* label;
    int index;
    const char* text;
    // Zero is also the answer for unreadable text, so a row expecting 0 cannot tell "nothing was
    // read" from a real 0 or a first choice.
    float expected;
};

void PrintTo (const ToValueCase& c, std::ostream* os) { *os << c.label; }

// A fixture of its own, because the case type is part of the fixture. Both tables can use the
// prefix Cases since their suite names differ.
class ParameterTextToValue : public ::testing::TestWithParam<ToValueCase>
{
};

TEST_P (ParameterTextToValue, ReadsTheExpectedValue)
{
    const auto& c = GetParam();
    const auto value = parameter_text_to_value (c.index, juce::String (c.text));
    // Exact comparison on purpose: "-6.20 dB" must give the very float that the literal -6.2f
    // gives, not one close to it.
    EXPECT_EQ (value, c.expected) << "index " << c.index << " text \"" << c.text << "\"";
}

// Choice names win over numbers: "1/4" is entry 3 of the delay divisions, but "1/5" is no entry,
// so its number is read up to the slash and gives 1. A choice number is not clamped, so "12" stays
// 12 for a list ending at 8. Choice names need their exact case ("Reverb" gives 0), while units
// and switch words do not ("32DB", "muted"). A switch knows only its own words: "On" for a mute
// gives 0, which is the muted state. Numbers for switches are not snapped either, so "0.75" stays
// 0.75.
INSTANTIATE_TEST_SUITE_P (
    Cases, ParameterTextToValue,
    ::testing::Values (
        ToValueCase { "NumberBlankUnit", TD_THRESHOLD_A, "-6 dB", -6.0f },
        ToValueCase { "TwoDecimals", TD_THRESHOLD_A, "-6.20 dB", -6.2f },
        ToValueCase { "UnitWithoutBlank", TD_THRESHOLD_A, "-6dB", -6.0f },
        ToValueCase { "NumberOnly", TD_THRESHOLD_A, "-12.5", -12.5f },
        ToValueCase { "LeadingBlanksSkipped", TD_THRESHOLD_A, "   -3 dB", -3.0f },
        ToValueCase { "LettersOnly", TD_THRESHOLD_A, "loud", 0.0f },
        ToValueCase { "TwoSignsAreNoNumber", TD_THRESHOLD_A, "+-4 dB", 0.0f },
        ToValueCase { "FractionWithoutWholePart", TD_THRESHOLD_A, ".5 dB", 0.5f },
        ToValueCase { "NegativeWithExponent", TD_THRESHOLD_A, "-1.5e1 dB", -15.0f },
        ToValueCase { "ExponentWithoutDigitsIsIgnored", TD_THRESHOLD_A, "2e dB", 2.0f },
        // JUCE's own reader wraps a ten-digit exponent around (this one to 1, giving 10).
        ToValueCase { "HugeExponentIsNoNumber", TD_THRESHOLD_A, "1e4294967297 dB", 0.0f },
        ToValueCase { "HugeNegativeExponentIsZero", TD_THRESHOLD_A, "7e-4294967297 dB", 0.0f },
        ToValueCase { "LeadingZerosOfTheExponentDoNotCount", TD_THRESHOLD_A, "3e0000000000001 dB", 30.0f },
        ToValueCase { "Empty", TD_THRESHOLD_A, "", 0.0f },
        ToValueCase { "FirstSuffixEndsTheText", TD_THRESHOLD_A, "3 dB 4 dB", 3.0f },
        ToValueCase { "ChoiceName", FX_B_EFFECT, "reverb", 6.0f },
        ToValueCase { "ChoiceMatchIsCaseSensitive", FX_B_EFFECT, "Reverb", 0.0f },
        ToValueCase { "ChoiceByNumber", FX_B_EFFECT, "7", 7.0f },
        ToValueCase { "ChoiceWithTrailingBlank", FX_B_EFFECT, "pitch ", 5.0f },
        ToValueCase { "LastChoice", FX_B_EFFECT, "waveshaper", 8.0f },
        ToValueCase { "ChoiceWithLeadingBlankIsNoChoice", FX_B_EFFECT, " reverb", 0.0f },
        ToValueCase { "ChoiceNumberBeyondTheList", FX_B_EFFECT, "12", 12.0f },
        ToValueCase { "TextBeforeTheFirstBlank", FX_B_EFFECT, "delay line", 1.0f },
        ToValueCase { "DivisionWithBlank", FX_A_DELAY_TIME_SYNC, "1/4 ", 3.0f },
        ToValueCase { "DivisionWithoutBlank", FX_A_DELAY_TIME_SYNC, "1/4", 3.0f },
        ToValueCase { "LastDivision", FX_A_DELAY_TIME_SYNC, "1/32 ", 9.0f },
        ToValueCase { "GrainDivision", FX_A_GRAIN_RATE_SYNC, "1/64", 10.0f },
        ToValueCase { "UnknownDivisionReadsItsNumber", FX_A_DELAY_TIME_SYNC, "1/5", 1.0f },
        ToValueCase { "PredelayZeroEntry", FX_C_REVERB_PREDELAY_SYNC, "0 ", 0.0f },
        ToValueCase { "PredelayLongest", FX_C_REVERB_PREDELAY_SYNC, "1/1", 11.0f },
        ToValueCase { "ChoiceWithUnitSuffix", ParamIndex::TD_AMPLITUDE_SCOPE, "32 dB", 3.0f },
        ToValueCase { "Percent", ParamIndex::GLOBAL_MIX, "50 %", 50.0f },
        ToValueCase { "PercentWithoutBlank", ParamIndex::GLOBAL_MIX, "50%", 50.0f },
        ToValueCase { "SteppedSwitchByNumber", ParamIndex::GLOBAL_BYPASS, "1 ", 1.0f },
        ToValueCase { "SwitchOn", ParamIndex::GLOBAL_BYPASS, "On", 1.0f },
        ToValueCase { "SwitchOffAnyCase", ParamIndex::GLOBAL_BYPASS, " off", 0.0f },
        ToValueCase { "MutePlaying", LANE_1_MUTE, "Playing", 1.0f },
        ToValueCase { "MuteMuted", LANE_1_MUTE, "muted", 0.0f },
        ToValueCase { "MuteTextOfAnotherSwitchReadsAsNoNumber", LANE_1_MUTE, "On", 0.0f },
        ToValueCase { "MuteByNumber", LANE_1_MUTE, "0.75", 0.75f },
        ToValueCase { "LowerCaseHzOfEarlierBuilds", FX_A_BITCRUSH_RATE, "20000 hz", 20000.0f },
        ToValueCase { "OverdriveWithoutUnitAsEarlierBuildsShowedIt", FX_A_OVERDRIVE_FREQ, "1000 ", 1000.0f },
        ToValueCase { "OverdriveHz", FX_A_OVERDRIVE_FREQ, "1000 Hz", 1000.0f },
        ToValueCase { "SlotMixWithoutUnit", FX_A_DRYWET, "42 ", 42.0f },
        ToValueCase { "Ratio", ParamIndex::GLOBAL_SC_RATIO, "16:1", 16.0f },
        ToValueCase { "RatioWithBlankAsEarlierBuildsShowedIt", ParamIndex::GLOBAL_SC_RATIO, "16 :1", 16.0f },
        ToValueCase { "SlopeChoiceWithUnitWithoutBlank", ParamIndex::tdFilter (0, ParamIndex::TdFilter::LOW_CUT_SLOPE), "12dB/oct", 1.0f },
        ToValueCase { "SlopeChoiceWithUnit", ParamIndex::tdFilter (0, ParamIndex::TdFilter::LOW_CUT_SLOPE), "12 dB/oct", 1.0f },
        ToValueCase { "ScopeChoiceUnitInOtherCaseWithoutBlank", ParamIndex::TD_AMPLITUDE_SCOPE, "32DB", 3.0f },
        ToValueCase { "OtherCaseUnitStillReadsTheNumber", FX_A_BITCRUSH_RATE, "440 Hz", 440.0f },
        ToValueCase { "Exponent", FX_A_DELAY_TIME, "1e3 ms", 1000.0f },
        ToValueCase { "PlusSign", LANE_2_GAIN, "+4.5 dB", 4.5f },
        ToValueCase { "CommaEndsTheNumber", LANE_2_GAIN, "4,5 dB", 4.0f },
        // A text that reads as a non-finite number is treated like a text without a number.
        ToValueCase { "Infinity", TD_THRESHOLD_A, "inf", 0.0f },
        ToValueCase { "NegativeInfinity", TD_THRESHOLD_A, "-inf dB", 0.0f },
        ToValueCase { "InfinityUpperCase", LANE_2_GAIN, "INF", 0.0f },
        ToValueCase { "NotANumber", TD_THRESHOLD_A, "nan", 0.0f },
        ToValueCase { "NotANumberWithUnit", LANE_2_GAIN, "NaN dB", 0.0f },
        ToValueCase { "ExponentOverflow", TD_THRESHOLD_A, "1e999 dB", 0.0f },
        ToValueCase { "NegativeExponentOverflow", TD_THRESHOLD_A, "-1e999", 0.0f },
        ToValueCase { "InfinityForAChoice", FX_B_EFFECT, "inf", 0.0f }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (ParameterText, NumbersBeyondTheFloatRangeStayFiniteWithTheirSign)
{
    // 1e39 fits a double but lies above the largest float, about 3.4e38, so it is held at that
    // limit with its sign. This differs from "1e999" in the table above, which is too large even
    // for a double and reads as 0.
    const auto big = parameter_text_to_value (TD_THRESHOLD_A, "1e39 dB");
    const auto small = parameter_text_to_value (TD_THRESHOLD_A, "-1e39 dB");
    EXPECT_TRUE (std::isfinite (big));
    EXPECT_TRUE (std::isfinite (small));
    EXPECT_EQ (big, std::numeric_limits<float>::max());
    EXPECT_EQ (small, -std::numeric_limits<float>::max());
    // The host's range then clamps them to its ends.
    const auto& range = PARAM_RANGES[(size_t) TD_THRESHOLD_A];
    // The limits 6 and -70 dB are written out here, so changing the range of TD_THRESHOLD_A means
    // changing these two lines as well.
    EXPECT_EQ (range.snapToLegalValue (big), 6.0f);
    EXPECT_EQ (range.snapToLegalValue (small), -70.0f);
}

TEST (ParameterText, NonFiniteValuesStillGiveAText)
{
    // The unit is still appended. These texts do not read back: the reader turns "inf dB" into 0.
    EXPECT_EQ (parameter_value_to_text (TD_THRESHOLD_A, std::numeric_limits<float>::infinity(), 0), "inf dB");
    // NaN has no list position and must not be converted to an int, so a choice falls back to the
    // number text, here with the blank of its empty unit.
    EXPECT_EQ (parameter_value_to_text (FX_A_EFFECT, std::numeric_limits<float>::quiet_NaN(), 0), "nan ");
}

TEST (ParameterText, IndicesOutsideTheTableGiveNothing)
{
    EXPECT_EQ (parameter_value_to_text (-1, 1.0f, 0), juce::String());
    // NUM_PARAMS is the first index past the table, so together with -1 this tests both edges. The
    // reader answers 0 even though "5" is a readable number.
    EXPECT_EQ (parameter_value_to_text (NUM_PARAMS, 1.0f, 0), juce::String());
    EXPECT_EQ (parameter_text_to_value (-1, "5"), 0.0f);
    EXPECT_EQ (parameter_text_to_value (NUM_PARAMS, "5"), 0.0f);
}

// Every host choice reads back from its own text, whatever the choice.
TEST (ParameterText, EveryHostChoiceTextReadsBackToItsValue)
{
    // Counts the entries compared, so that a filter which skips too much cannot let the test pass
    // with nothing checked. The total is 3 + 3 x 70 = 213, and adding or removing a host choice
    // entry changes it.
    int checked = 0;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        if (! PARAM_IS_HOST_PARAMETER[(size_t) i] || PARAM_CHOICES[(size_t) i].isEmpty())
            continue;
        for (int k = 0; k < PARAM_CHOICES[(size_t) i].size(); ++k)
        {
            const auto text = parameter_value_to_text (i, (float) k, 0);
            // Holds only for choices with an empty unit. A host choice with a unit, shown the way
            // TD_AMPLITUDE_SCOPE shows "18 dB", would fail here.
            EXPECT_EQ (text, PARAM_CHOICES[(size_t) i][k] + " ");
            // Also requires the entries of a list to differ from each other: two equal names would
            // read back as the same position, and one of them would fail.
            EXPECT_EQ (parameter_text_to_value (i, text), (float) k) << PARAM_IDS[(size_t) i] << " " << text;
            ++checked;
        }
    }
    // Mode (3) and per slot effect (9), delay sync (10), grain sync (11), shape (5),
    // predelay sync (12), chop sync (10) and flanger sync (13).
    EXPECT_EQ (checked, 3 + 3 * (9 + 10 + 11 + 5 + 12 + 10 + 13));
}

// Every host switch reads back from the text of each of its states.
TEST (ParameterText, EveryHostSwitchTextReadsBackToItsState)
{
    // Guards against an empty loop like the counter above; the expected total is 15 + 3 + 2 + 1 =
    // 21 switches.
    int checked = 0;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        // Goes by the kind and not by the words, so mutes with "Muted" and "Playing" are covered
        // along with the "Off" and "On" switches.
        if (! PARAM_IS_HOST_PARAMETER[(size_t) i] || PARAM_KINDS[(size_t) i] != ParameterKind::boolean)
            continue;
        const auto offText = parameter_value_to_text (i, 0.0f, 0);
        const auto onText = parameter_value_to_text (i, 1.0f, 0);
        // If both states had the same text, reading it back could not tell them apart.
        EXPECT_NE (offText, onText) << PARAM_IDS[(size_t) i];
        EXPECT_EQ (parameter_text_to_value (i, offText), 0.0f) << PARAM_IDS[(size_t) i];
        EXPECT_EQ (parameter_text_to_value (i, onText), 1.0f) << PARAM_IDS[(size_t) i];
        ++checked;
    }
    // Per lane mute, solo and three sends; per slot sync; the two flows and the bypass.
    EXPECT_EQ (checked, 3 * 5 + 3 + 2 + 1);
}

// Every host number reads back within the two decimals it is shown with.
TEST (ParameterText, EveryHostNumberTextReadsBackWithinItsShownPrecision)
{
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        // Choices and switches are left to the two tests above, since their texts are words or
        // list entries and not rounded numbers.
        if (! PARAM_IS_HOST_PARAMETER[(size_t) i] || PARAM_KINDS[(size_t) i] == ParameterKind::choice
            || PARAM_KINDS[(size_t) i] == ParameterKind::boolean)
            continue;
        const auto& range = PARAM_RANGES[(size_t) i];
        // Both ends of the range, the middle and two uneven positions that are likelier to land on
        // values with decimals.
        for (const float normalised : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            // Snapping puts the value on the range's own step, so the text is tested with values
            // the parameter can really take.
            const auto value = range.snapToLegalValue (range.convertFrom0to1 (normalised));
            const auto text = parameter_value_to_text (i, value, 0);
            // With an empty unit this asks for the trailing blank. A unit that joins its number,
            // such as ":1" in "64:1", would fail, so a host number with such a unit needs its own
            // rule here. A failed ASSERT ends the whole test, leaving the remaining parameters
            // unchecked.
            ASSERT_TRUE (text.endsWith (" " + PARAM_UNITS[(size_t) i])) << text;
            const auto back = parameter_text_to_value (i, text);
            // 0.005 is half of the second decimal, the most that rounding to two decimals can move
            // a value. The second term grows with the value to cover float rounding: at 20000 it
            // adds 0.02.
            EXPECT_NEAR (back, value, 0.005f + 1.0e-6f * std::abs (value)) << PARAM_IDS[(size_t) i] << " " << text;
            if (value == std::floor (value))
            {
                // Whole values are shown without decimals, so nothing is lost in the text and the
                // tolerance above would be too lenient.
                EXPECT_EQ (back, value) << PARAM_IDS[(size_t) i] << " " << text;
            }
        }
    }
}

namespace
{
// Number punctuation in the continental style, built in the code so that the test does not depend
// on which locales the system has installed.
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with the value 3, not the digit '3': it means groups of three, so a stream
    // using this locale writes 12345 as "12.345".
    std::string do_grouping() const override { return "\3"; }
};
} // namespace

// The decimal point is "." whatever the process's locale says.
TEST (ParameterText, NumberFormatIgnoresTheLocale)
{
    // The locale takes ownership of the facet and deletes it, so there is no delete here. A locale
    // with a facet of its own has no name, and installing it leaves the C library's locale alone,
    // which is why that one is set separately below.
    const auto previousCpp = std::locale::global (std::locale (std::locale::classic(), new CommaDecimal));
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previousC = std::setlocale (LC_ALL, nullptr);
    // The names differ between systems, so the first one that is accepted is used. If none is
    // installed the test still runs, with only the C++ locale changed.
    const char* commaLocales[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" };
    for (const auto* name : commaLocales)
        if (std::setlocale (LC_ALL, name) != nullptr)
            break;

    // The results are only collected here and checked after both locales are restored, so the
    // changed punctuation affects neither GoogleTest's own output nor later tests.
    const auto shown = parameter_value_to_text (TD_THRESHOLD_A, -6.2f, 0);
    // Five digits, so that a thousands separator would show up if the locale were used.
    const auto large = parameter_value_to_text (FX_A_BITCRUSH_RATE, 12345.0f, 0);
    // A reader that followed a comma locale would stop at the point and return -6 instead of -6.2.
    const auto read = parameter_text_to_value (TD_THRESHOLD_A, "-6.20 dB");

    std::setlocale (LC_ALL, previousC.c_str());
    std::locale::global (previousCpp);

    EXPECT_EQ (shown, "-6.20 dB");
    EXPECT_EQ (large, "12345 Hz");
    EXPECT_EQ (read, -6.2f);
}
