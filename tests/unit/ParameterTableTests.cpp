/*
 * Pins the parameter tables, which are parallel arrays sharing one index from 0 to 363, against
 * numbers and texts written out here. The tests go from the whole to the part: totals and block
 * boundaries, rules that hold across entries, repeated lanes and slots, single rows, and then each
 * row of a fixture file. The last tests tie the index constants and enums to the same entries by
 * their IDs. The tests only read the tables, so they can run in any order. Moving, adding or
 * removing a parameter shifts the indices after it and has to be followed through the literals
 * here and the fixture.
 */
#include <gtest/gtest.h>

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"

#include <map>
#include <regex>
#include <set>

using namespace ParameterDefinitions;

namespace
{
// The trailing return type matters: without it the lambda would return a copy of the entry. The
// reference points into the table itself, so callers may keep it after the call. The index is not
// checked here, so it must lie from 0 to the table's last entry.
const auto at = [] (const auto& table, int index) -> const auto& { return table[(size_t) index]; };

// Both ends are included, so the range 32 to 86 looks at 55 entries.
int countFlags (const std::array<bool, NUM_PARAMS>& flags, int first, int last)
{
    int n = 0;
    for (int i = first; i <= last; ++i)
        n += flags[(size_t) i] ? 1 : 0;
    return n;
}

// Counts over the whole table; the last valid index is NUM_PARAMS - 1 because the other overload
// includes its end.
int countFlags (const std::array<bool, NUM_PARAMS>& flags) { return countFlags (flags, 0, NUM_PARAMS - 1); }

// Turns the four flag tables into one short text that can be compared in a single check. The
// letters come in the fixed order H, S, E, R, so an entry that is a host parameter, saved and a
// randomized send gives "HSR", never "SHR". An entry with no flag gives an empty text.
juce::String flagLetters (int i)
{
    juce::String s;
    if (at (PARAM_IS_HOST_PARAMETER, i)) s << "H";
    if (at (PARAM_IS_SAVED_IN_PRESET, i)) s << "S";
    if (at (PARAM_IS_RANDOMIZED_EFFECT, i)) s << "E";
    if (at (PARAM_IS_RANDOMIZED_SEND, i)) s << "R";
    return s;
}

// Joins the choices with the same separator the expected texts use. A parameter without choices
// gives an empty text, which is what the rows for plain numbers and switches expect.
juce::String choicesJoined (int i) { return at (PARAM_CHOICES, i).joinIntoString ("|"); }

// Walks the IDs from the front and returns the first match, or -1 if none matches. No parameter
// has index -1, so a misspelt ID fails the comparison at the caller.
int indexOf (const juce::String& id)
{
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (at (PARAM_IDS, i) == id)
            return i;
    return -1;
}
} // namespace

TEST (ParameterTable, HasOneEntryPerIndexInEveryTable)
{
    // The literal makes a change in the number of parameters fail here first. It is the sum of the
    // blocks: 32 + 3 * 55 + 3 * 52 + 2 + 9 = 364.
    EXPECT_EQ (NUM_PARAMS, 364);
    EXPECT_EQ (PARAM_IDS.size(), 364u);
    EXPECT_EQ (PARAM_RANGES.size(), 364u);
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        // The trace names the index, since an entry whose ID is empty could not be named by its
        // ID.
        SCOPED_TRACE (i);
        EXPECT_FALSE (at (PARAM_IDS, i).isEmpty());
        EXPECT_FALSE (at (PARAM_NAMES, i).isEmpty());
        EXPECT_FALSE (at (PARAM_SHORT_NAMES, i).isEmpty());
        EXPECT_FALSE (at (PARAM_DESCRIPTIONS, i).isEmpty());
    }
}

TEST (ParameterTable, FlagTotals)
{
    // The sum of the host counts in the block table below: 5 + 3 * 6 + 3 * 43 + 2 + 4 = 158. A
    // flag changed on one parameter has to be changed here and in its block's row.
    EXPECT_EQ (countFlags (PARAM_IS_HOST_PARAMETER), 158);
    // Lanes give 3 * 3, slots 3 * 43 and the flows 2, together 140; the detector and the globals
    // give none.
    EXPECT_EQ (countFlags (PARAM_IS_SAVED_IN_PRESET), 140);
    // Slots give 3 * 41 and the flows 2, together 125.
    EXPECT_EQ (countFlags (PARAM_IS_RANDOMIZED_EFFECT), 125);
    // Three sends in each of the three lanes.
    EXPECT_EQ (countFlags (PARAM_IS_RANDOMIZED_SEND), 9);
}

//==============================================================================
struct BlockCase
{
    const char* name;
    // Both ends belong to the block, so the next block has to start at last + 1.
    int first, last;
    const char* firstId;
    const char* lastId;
    // How many entries between first and last carry each of the four flags. The order matters,
    // because the rows below fill these fields by position.
    int host, saved, randomEffect, randomSend;
};
// Without this, GoogleTest would show a failing case as raw bytes instead of the block's name.
void PrintTo (const BlockCase& c, std::ostream* os) { *os << c.name; }

class ParameterBlocks : public ::testing::TestWithParam<BlockCase>
{
};

// Checking the IDs at both ends catches a block that moved or changed its length; the counts catch
// a flag that moved from one block to another while the totals stayed the same.
TEST_P (ParameterBlocks, BoundariesAndFlagCounts)
{
    const auto& b = GetParam();
    EXPECT_EQ (at (PARAM_IDS, b.first), b.firstId);
    EXPECT_EQ (at (PARAM_IDS, b.last), b.lastId);
    EXPECT_EQ (countFlags (PARAM_IS_HOST_PARAMETER, b.first, b.last), b.host);
    EXPECT_EQ (countFlags (PARAM_IS_SAVED_IN_PRESET, b.first, b.last), b.saved);
    EXPECT_EQ (countFlags (PARAM_IS_RANDOMIZED_EFFECT, b.first, b.last), b.randomEffect);
    EXPECT_EQ (countFlags (PARAM_IS_RANDOMIZED_SEND, b.first, b.last), b.randomSend);
}

// The nine rows join without a gap or an overlap and cover 0 to 363. Lanes are 55 entries long and
// slots 52, the strides the later tests calculate with. The case name becomes part of the test
// name, so it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Layout, ParameterBlocks,
                          ::testing::Values (BlockCase { "Detector", 0, 31, "TD_THRESHOLD_A", "TD_UI_EQ_MODE", 5, 0, 0, 0 },
                                             BlockCase { "Lane1", 32, 86, "LANE_1_MUTE", "LANE_1_OUT_EQ_8_SLOPE", 6, 3, 0, 3 },
                                             BlockCase { "Lane2", 87, 141, "LANE_2_MUTE", "LANE_2_OUT_EQ_8_SLOPE", 6, 3, 0, 3 },
                                             BlockCase { "Lane3", 142, 196, "LANE_3_MUTE", "LANE_3_OUT_EQ_8_SLOPE", 6, 3, 0, 3 },
                                             BlockCase { "FxA", 197, 248, "FX_A_EFFECT", "FX_A_FLANGER_DRYWET", 43, 43, 41, 0 },
                                             BlockCase { "FxB", 249, 300, "FX_B_EFFECT", "FX_B_FLANGER_DRYWET", 43, 43, 41, 0 },
                                             BlockCase { "FxC", 301, 352, "FX_C_EFFECT", "FX_C_FLANGER_DRYWET", 43, 43, 41, 0 },
                                             BlockCase { "Flows", 353, 354, "FX_FLOW_FLOW_AB", "FX_FLOW_FLOW_BC", 2, 2, 2, 0 },
                                             BlockCase { "Globals", 355, 363, "GLOBAL_INPUT_GAIN", "GLOBAL_SC_RELEASE", 4, 0, 0, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Works out from the index alone which prefix the ID and the display name must have, so an entry
// placed in the wrong block fails even if its own texts are consistent. The branches test only
// upper bounds and therefore depend on running in ascending order.
TEST (ParameterTable, IdsHaveTheirBlockPrefix)
{
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        SCOPED_TRACE (i);
        const auto& id = at (PARAM_IDS, i);
        const auto& name = at (PARAM_NAMES, i);
        if (i <= 31)
        {
            EXPECT_TRUE (id.startsWith ("TD_"));
            EXPECT_TRUE (name.startsWith ("TD "));
        }
        else if (i <= 196)
        {
            // Integer division gives the lane: index 86 gives 54 / 55 = 0 and lane 1, index 87
            // gives 55 / 55 = 1 and lane 2, and index 196 gives 164 / 55 = 2 and lane 3.
            const auto lane = juce::String (1 + (i - 32) / 55);
            EXPECT_TRUE (id.startsWith ("LANE_" + lane + "_"));
            EXPECT_TRUE (name.startsWith ("Lane " + lane + " "));
        }
        else if (i <= 352)
        {
            // The same division with the slot length: 248 gives 51 / 52 = 0 and 'A', 249 gives 52
            // / 52 = 1 and 'B', and 352 gives 155 / 52 = 2 and 'C'. The cast covers the whole sum,
            // so the result is a character and not a number turned into text.
            const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + (i - 197) / 52));
            EXPECT_TRUE (id.startsWith ("FX_" + letter + "_"));
            EXPECT_TRUE (name.startsWith ("FX " + letter + " "));
        }
        else if (i <= 354)
        {
            EXPECT_TRUE (id.startsWith ("FX_FLOW_"));
            EXPECT_TRUE (name.startsWith ("FX Flow "));
        }
        else
        {
            EXPECT_TRUE (id.startsWith ("GLOBAL_"));
            EXPECT_TRUE (name.startsWith ("Global "));
        }
        // Lower case letters, spaces and hyphens are refused in an ID. An empty ID would pass this
        // line; the test of one entry per index catches that.
        EXPECT_TRUE (id.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"));
    }
}

TEST (ParameterTable, IdsAreUniqueAndIdentifiersEqualThem)
{
    std::set<juce::String> seen;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        SCOPED_TRACE (i);
        // insert reports false in its second member when the ID is already in the set, so the
        // failure names the later of two equal IDs.
        EXPECT_TRUE (seen.insert (at (PARAM_IDS, i)).second) << at (PARAM_IDS, i);
        // The identifier table repeats the IDs in another type, and a difference between the two
        // would make a lookup by one miss what the other names.
        EXPECT_EQ (at (PARAM_IDENTIFIERS, i).toString(), at (PARAM_IDS, i));
    }
    EXPECT_EQ (seen.size(), 364u);
}

TEST (ParameterTable, RangesDefaultsAndChoicesAgree)
{
    // The skews are compared as exact floats, so a table entry must be written with the same
    // literal. A new skew value has to be added to this list.
    const std::set<float> allowedSkews { 1.0f, 0.5f, 0.4f, 0.35f, 0.3f, 0.25f };
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        SCOPED_TRACE (at (PARAM_IDS, i));
        const auto& r = at (PARAM_RANGES, i);
        const auto d = at (PARAM_DEFAULTS, i);
        // Strictly less, since a range of no width could not be converted to or from the 0 to 1
        // travel.
        EXPECT_LT (r.start, r.end);
        // An interval of 0 is allowed and means that the range does no snapping.
        EXPECT_GE (r.interval, 0.0f);
        EXPECT_EQ (allowedSkews.count (r.skew), 1u) << r.skew;
        // The skew always counts from the start of the range, not from its middle.
        EXPECT_FALSE (r.symmetricSkew);
        EXPECT_GE (d, r.start);
        EXPECT_LE (d, r.end);

        const auto& choices = at (PARAM_CHOICES, i);
        if (! choices.isEmpty())
        {
            // There must be one text for each whole number in the range, both ends included. The
            // effect choice runs from 0 to 8 and needs 8 - 0 + 1 = 9 texts; a band type from 2 to
            // 3 needs two.
            EXPECT_EQ ((float) choices.size(), r.end - r.start + 1.0f);
            // With a skew of 1 the choices are spread evenly over the control's travel.
            EXPECT_EQ (r.skew, 1.0f);
        }
    }
}

TEST (ParameterTable, EveryHostChoiceStartsAtZeroAndHasNoBlankInItsEntries)
{
    int hostChoices = 0;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        // Choices hidden from the host are left out because some of them do not start at 0: the
        // output EQ's types start at 2 on band 1 and at 4 on band 8.
        if (! at (PARAM_IS_HOST_PARAMETER, i) || at (PARAM_CHOICES, i).isEmpty())
            continue;
        SCOPED_TRACE (at (PARAM_IDS, i));
        ++hostChoices;
        // Starting at 0 makes the value the position in the choice list, with no offset to
        // subtract.
        EXPECT_EQ (at (PARAM_RANGES, i).start, 0.0f);
        for (const auto& entry : at (PARAM_CHOICES, i))
            EXPECT_FALSE (entry.containsChar (' ')) << entry;
    }
    // Detection mode, and per slot EFFECT, DELAY_TIME_SYNC, GRAIN_RATE_SYNC, GRAIN_SHAPE,
    // REVERB_PREDELAY_SYNC, CHOP_RATE_SYNC and FLANGER_RATE_SYNC.
    EXPECT_EQ (hostChoices, 1 + 3 * 7);
}

// Collects the choices whose interval is 0. Their range does not snap, so a value between two
// entries, such as 3.4, stays as it is, while other choices are pulled to a whole number.
TEST (ParameterTable, OnlyDelayTimeSyncAndAmplitudeScopeAreContinuousChoices)
{
    std::set<juce::String> continuousChoices;
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (! at (PARAM_CHOICES, i).isEmpty() && at (PARAM_RANGES, i).interval == 0.0f)
            continuousChoices.insert (at (PARAM_IDS, i));

    const std::set<juce::String> expected { "TD_AMPLITUDE_SCOPE", "FX_A_DELAY_TIME_SYNC", "FX_B_DELAY_TIME_SYNC",
                                            "FX_C_DELAY_TIME_SYNC" };
    // Comparing whole sets fails both when a listed parameter becomes stepped and when an unlisted
    // one becomes continuous.
    EXPECT_EQ (continuousChoices, expected);
}

// Lane 1 serves as the model for the other two, so the tests of single entries can look at lane 1
// alone and still cover lanes 2 and 3. A change to one lane's entry must be made in all three.
TEST (ParameterTable, LanesTwoAndThreeRepeatLaneOne)
{
    for (int lane = 2; lane <= 3; ++lane)
    {
        for (int offset = 0; offset < 55; ++offset)
        {
            const int one = 32 + offset;
            // For lane 3 and offset 9 this gives 32 + 55 * 2 + 9 = 151, which is compared with
            // entry 41, the frequency of band 1.
            const int other = 32 + 55 * (lane - 1) + offset;
            SCOPED_TRACE (at (PARAM_IDS, other));
            const auto digit = juce::String (lane);
            // The search text includes "LANE_" and the closing underscore, so only the prefix
            // changes. In LANE_1_OUT_EQ_1_FREQ the 1 of the band stays.
            EXPECT_EQ (at (PARAM_IDS, other), at (PARAM_IDS, one).replace ("LANE_1_", "LANE_" + digit + "_"));
            EXPECT_EQ (at (PARAM_NAMES, other), at (PARAM_NAMES, one).replace ("Lane 1 ", "Lane " + digit + " "));
            // From here on the texts are compared without any replacement, so a caption, unit or
            // description must not name the lane it belongs to.
            EXPECT_EQ (at (PARAM_SHORT_NAMES, other), at (PARAM_SHORT_NAMES, one));
            EXPECT_EQ (at (PARAM_UNITS, other), at (PARAM_UNITS, one));
            EXPECT_EQ (at (PARAM_DESCRIPTIONS, other), at (PARAM_DESCRIPTIONS, one));
            // Ranges are compared by their four numbers. The symmetric flag is not looked at here
            // because the range test already requires it to be false for each entry.
            EXPECT_EQ (at (PARAM_RANGES, other).start, at (PARAM_RANGES, one).start);
            EXPECT_EQ (at (PARAM_RANGES, other).end, at (PARAM_RANGES, one).end);
            EXPECT_EQ (at (PARAM_RANGES, other).interval, at (PARAM_RANGES, one).interval);
            EXPECT_EQ (at (PARAM_RANGES, other).skew, at (PARAM_RANGES, one).skew);
            EXPECT_EQ (at (PARAM_DEFAULTS, other), at (PARAM_DEFAULTS, one));
            EXPECT_EQ (at (PARAM_CHOICES, other), at (PARAM_CHOICES, one));
            // One comparison covers all four flags, and a failure shows both sets of letters.
            EXPECT_EQ (flagLetters (other), flagLetters (one));
        }
    }
}

// Slot A is the model for B and C in the same way lane 1 is for the lanes. The single difference
// allowed is the value of entry 0, the effect each slot starts with.
TEST (ParameterTable, SlotsBAndCRepeatSlotAExceptTheDefaultEffect)
{
    for (int s = 1; s <= 2; ++s)
    {
        const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + s));
        for (int offset = 0; offset < 52; ++offset)
        {
            const int a = 197 + offset;
            // For s = 2 and offset 41 this gives 197 + 104 + 41 = 342, FX_C_CHOP_RATE, which is
            // compared with entry 238, FX_A_CHOP_RATE.
            const int other = 197 + 52 * s + offset;
            SCOPED_TRACE (at (PARAM_IDS, other));
            // Searching for "FX_A_" with both underscores keeps the replacement to the prefix.
            EXPECT_EQ (at (PARAM_IDS, other), at (PARAM_IDS, a).replace ("FX_A_", "FX_" + letter + "_"));
            EXPECT_EQ (at (PARAM_NAMES, other), at (PARAM_NAMES, a).replace ("FX A ", "FX " + letter + " "));
            EXPECT_EQ (at (PARAM_SHORT_NAMES, other), at (PARAM_SHORT_NAMES, a));
            EXPECT_EQ (at (PARAM_UNITS, other), at (PARAM_UNITS, a));
            EXPECT_EQ (at (PARAM_DESCRIPTIONS, other), at (PARAM_DESCRIPTIONS, a));
            EXPECT_EQ (at (PARAM_RANGES, other).start, at (PARAM_RANGES, a).start);
            EXPECT_EQ (at (PARAM_RANGES, other).end, at (PARAM_RANGES, a).end);
            EXPECT_EQ (at (PARAM_RANGES, other).interval, at (PARAM_RANGES, a).interval);
            EXPECT_EQ (at (PARAM_RANGES, other).skew, at (PARAM_RANGES, a).skew);
            // Offset 0 holds the chosen effect. Its default differs from slot to slot, so the
            // three values are checked one by one after the loop.
            if (offset != 0)
            {
                EXPECT_EQ (at (PARAM_DEFAULTS, other), at (PARAM_DEFAULTS, a));
            }
            EXPECT_EQ (at (PARAM_CHOICES, other), at (PARAM_CHOICES, a));
            EXPECT_EQ (flagLetters (other), flagLetters (a));
        }
    }
    EXPECT_EQ (at (PARAM_DEFAULTS, 197), 5.0f); // pitch
    EXPECT_EQ (at (PARAM_DEFAULTS, 249), 0.0f); // bitcrush
    EXPECT_EQ (at (PARAM_DEFAULTS, 301), 6.0f); // reverb
}

// Checks the eight output EQ bands of lane 1: on, type and frequency against the table here, the
// rest against band 1. Lanes 2 and 3 are covered through the test that compares them with lane 1.
TEST (ParameterTable, OutputEqBandsDifferOnlyWhereListed)
{
    // What may differ from band to band. The type's range is listed with its default because bands
    // 1 and 8 offer other filters than the six between them.
    struct BandDefaults { float on, typeStart, typeEnd, type, freq; const char* choices; };
    const BandDefaults bands[] = { { 1, 2, 3, 2, 30, "Low Cut|Low Shelf" }, { 0, 0, 1, 0, 100, "Bell|Notch" },
                                   { 0, 0, 1, 0, 250, "Bell|Notch" },      { 0, 0, 1, 0, 500, "Bell|Notch" },
                                   { 0, 0, 1, 0, 1000, "Bell|Notch" },     { 0, 0, 1, 0, 3000, "Bell|Notch" },
                                   { 0, 0, 1, 0, 8000, "Bell|Notch" },     { 1, 4, 5, 4, 16000, "High Cut|High Shelf" } };
    for (int band = 0; band < 8; ++band)
    {
        SCOPED_TRACE (band + 1);
        const auto& b = bands[band];
        // Bands are counted from 0 in the index functions but from 1 in the IDs, so band 0 here is
        // checked against "LANE_1_OUT_EQ_1_ON".
        const int on = ParamIndex::laneEqBand (0, band, ParamIndex::Lane::Band::ON);
        const int type = ParamIndex::laneEqBand (0, band, ParamIndex::Lane::Band::TYPE);
        const int freq = ParamIndex::laneEqBand (0, band, ParamIndex::Lane::Band::FREQ);
        EXPECT_EQ (at (PARAM_IDS, on), "LANE_1_OUT_EQ_" + juce::String (band + 1) + "_ON");
        EXPECT_EQ (at (PARAM_DEFAULTS, on), b.on);
        // The type numbers run on across the kinds of band: 0 and 1 for bell and notch, 2 and 3
        // for the low pair, 4 and 5 for the high pair. A type's text is therefore found at value
        // minus start: 4 on band 8 is entry 0, "High Cut".
        EXPECT_EQ (at (PARAM_RANGES, type).start, b.typeStart);
        EXPECT_EQ (at (PARAM_RANGES, type).end, b.typeEnd);
        EXPECT_EQ (at (PARAM_DEFAULTS, type), b.type);
        EXPECT_EQ (choicesJoined (type), b.choices);
        EXPECT_EQ (at (PARAM_DEFAULTS, freq), b.freq);
        // Six fields make up one band, numbered from 0 in the order on, type, frequency, gain, Q,
        // slope.
        for (int field = 0; field < 6; ++field)
        {
            const int index = ParamIndex::laneEqBand (0, band, field);
            const int bandOne = ParamIndex::laneEqBand (0, 0, field);
            EXPECT_EQ (at (PARAM_DESCRIPTIONS, index), at (PARAM_DESCRIPTIONS, bandOne));
            EXPECT_EQ (at (PARAM_SHORT_NAMES, index), at (PARAM_SHORT_NAMES, bandOne));
            EXPECT_EQ (at (PARAM_UNITS, index), at (PARAM_UNITS, bandOne));
            // No band entry may carry a flag: the output EQ is neither a host parameter nor saved
            // in presets nor randomized.
            EXPECT_EQ (flagLetters (index), "");
            // This relies on gain, Q and slope coming last in a band. The fields before them have
            // defaults that differ between bands and were checked against the table above.
            if (field >= ParamIndex::Lane::Band::GAIN)
            {
                EXPECT_EQ (at (PARAM_DEFAULTS, index), at (PARAM_DEFAULTS, bandOne));
                EXPECT_EQ (at (PARAM_RANGES, index).start, at (PARAM_RANGES, bandOne).start);
                EXPECT_EQ (at (PARAM_RANGES, index).skew, at (PARAM_RANGES, bandOne).skew);
            }
        }
    }
}

// The middle of a 20..20000 Hz control with skew 0.3, snapped to whole hertz.
TEST (ParameterTable, MidTravelOfASkewedFrequencyIs2002Hz)
{
    // One low cut, one high cut and one output EQ band, taken from both detector filters and from
    // lane 3, so the curve is checked in each kind of place a frequency is used.
    for (const int index : { ParamIndex::tdFilter (0, ParamIndex::TdFilter::LOW_CUT_FREQ),
                             ParamIndex::tdFilter (1, ParamIndex::TdFilter::HIGH_CUT_FREQ),
                             ParamIndex::laneEqBand (2, 4, ParamIndex::Lane::Band::FREQ) })
    {
        const auto& r = at (PARAM_RANGES, index);
        // The travel maps as start + width * 0.5^(1 / skew): 0.5^(1 / 0.3) is about 0.0992, times
        // 19980 is about 1982.3, plus 20 gives 2002.3. Snapping to the 1 Hz interval leaves 2002.
        // A changed skew, end or interval would move this number.
        EXPECT_EQ (r.snapToLegalValue (r.convertFrom0to1 (0.5f)), 2002.0f);
    }
}

TEST (ParameterTable, EveryQDefaultsTo0707OffTheGrid)
{
    int qCount = 0;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        // The underscore keeps the search from hitting the letters "EQ" in IDs such as
        // TD_EQ_SOLO_A, where the Q follows an E.
        if (! at (PARAM_IDS, i).contains ("_Q"))
            continue;
        SCOPED_TRACE (at (PARAM_IDS, i));
        ++qCount;
        const auto& r = at (PARAM_RANGES, i);
        // The default is stored as the exact float although it is not a value the interval allows,
        // so code that snaps a default before comparing it would see a difference.
        EXPECT_EQ (at (PARAM_DEFAULTS, i), 0.707f);
        EXPECT_EQ (r.start, 0.025f);
        EXPECT_EQ (r.end, 40.0f);
        EXPECT_EQ (r.interval, 0.01f);
        EXPECT_EQ (r.skew, 0.35f);
        // Snapping counts steps from the start: (0.707 - 0.025) / 0.01 = 68.2, rounded to 68, and
        // 0.025 + 68 * 0.01 = 0.705.
        EXPECT_NE (r.snapToLegalValue (0.707f), 0.707f); // the grid holds 0.705 and 0.715
        EXPECT_NEAR (r.snapToLegalValue (0.707f), 0.705f, 1.0e-5f);
    }
    // Two cuts for each of the two thresholds, and eight bands in each of three lanes, make 28.
    // Without this count the test would pass even if the search found nothing.
    EXPECT_EQ (qCount, 4 + 3 * 8);
}

// Names repeat only among the detector's per-threshold settings, which hosts never list; every
// slot name is its own (a slot's free and synced twins differ by their suffix).
TEST (ParameterTable, RepeatedDisplayNamesAreTheListedOnesAndNoHostSeesThem)
{
    // Each map counts how often a display name occurs in its block. Reading a missing name creates
    // it with a count of 0, so the first occurrence brings it to 1.
    std::map<juce::String, int> detectorNames, slotANames;
    for (int i = 0; i <= 31; ++i)
        ++detectorNames[at (PARAM_NAMES, i)];
    for (int i = 197; i <= 248; ++i)
        ++slotANames[at (PARAM_NAMES, i)];

    // Only names that occur more than once are carried over, so the comparisons below show just
    // the repeats.
    std::map<juce::String, int> repeatedDetector, repeatedSlot;
    for (const auto& [name, count] : detectorNames)
        if (count > 1) repeatedDetector[name] = count;
    for (const auto& [name, count] : slotANames)
        if (count > 1) repeatedSlot[name] = count;

    // Nine names occur twice, once for each threshold. "TD Q" occurs four times because the low
    // cut and the high cut share that name in both filters.
    const std::map<juce::String, int> expectedDetector { { "TD Sens", 2 },     { "TD Hold", 2 },     { "TD LC", 2 },
                                                         { "TD HC", 2 },       { "TD LC Freq", 2 },  { "TD HC Freq", 2 },
                                                         { "TD LC Slope", 2 }, { "TD HC Slope", 2 }, { "TD EQ Mon", 2 },
                                                         { "TD Q", 4 } };
    EXPECT_EQ (repeatedDetector, expectedDetector);
    // No name may repeat within slot A. The other slots follow from the slot comparison, which
    // allows their names to differ from slot A's only in the letter.
    EXPECT_EQ (repeatedSlot, (std::map<juce::String, int> {}));
    // Goes back over the detector's entries because the map holds names only. Each entry with a
    // repeated name must be hidden from the host, where two equal names could not be told apart.
    for (int i = 0; i <= 31; ++i)
        if (repeatedDetector.count (at (PARAM_NAMES, i)) > 0)
        {
            EXPECT_FALSE (at (PARAM_IS_HOST_PARAMETER, i)) << at (PARAM_IDS, i);
        }
}

//==============================================================================
// The editor shows a parameter's description as its tooltip: one sentence that starts with the
// caption and says what the control does, never a placeholder ("Rate Parameter") or a bare name;
// a number also says what turning it up does.
TEST (ParameterDescriptions, EachIsOneSentenceSayingWhatTheControlDoes)
{
    // Before the first colon stand 1 to 24 characters without a colon or semicolon, then come one
    // space and a lower case letter or a digit. The match runs on UTF-8 bytes, so the arrow in the
    // flow captions counts as three of the 24.
    static const std::regex captionFirst (R"(^[^:;]{1,24}: [a-z0-9].*)");
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        const auto& text = at (PARAM_DESCRIPTIONS, i);
        SCOPED_TRACE (at (PARAM_IDS, i) + ": " + text);
        // Trimming must change nothing, so a text may not begin or end with white space.
        EXPECT_EQ (text, text.trim());
        // Blanks and full stops at the end are dropped first, so "Rate Parameter." is refused just
        // like "Rate Parameter".
        EXPECT_FALSE (text.trimCharactersAtEnd (" .").endsWithIgnoreCase ("parameter"));
        // Splitting at blanks counts the words, the caption included; fewer than five cannot say
        // much beyond the name.
        EXPECT_GE (juce::StringArray::fromTokens (text, " ", "").size(), 5);
        EXPECT_TRUE (std::regex_match (text.toStdString(), captionFirst)) << "starts with the caption and a colon";
        // A full stop is refused at the end or before a blank, while one inside a number such as
        // 0.5 passes. Clauses are joined with semicolons or commas instead.
        EXPECT_FALSE (text.containsAnyOf ("!?") || text.contains (". ") || text.endsWithChar ('.')) << "one sentence";

        // A parameter counts as a number if it has neither choices nor the boolean kind. Choices
        // are exempt because turning them up can shorten a time, as the synced delay does.
        const bool number = at (PARAM_CHOICES, i).isEmpty() && at (PARAM_KINDS, i) != ParameterKind::boolean;
        if (number)
        {
            // Controls that do nothing meet this rule too, since their texts say "higher or lower
            // changes nothing".
            EXPECT_TRUE (text.contains ("higher")) << "says what turning it up does";
        }
    }
}

//==============================================================================
// Hand-copied rows of the catalogue, across every block.
struct RowCase
{
    int index;
    const char* id;
    const char* name;
    // Compared with the short name table, whose text the editor's description may spell
    // differently: entry 9 has the caption "HC" while its description starts with "HiCut".
    const char* caption;
    const char* unit;
    // The rows fill these five by position: entry 0 reads -70, 6, 0.2, 1, -6, so its step is 0.2,
    // its skew 1 and its default -6. Swapping two of them would still compile.
    float start, end, step, skew, defaultValue;
    const char* choices; // entries joined by '|'
    // Letters in the order flagLetters writes them; "HSE" would not match if written as "HES".
    const char* flags;
    const char* help;
};

// Shows the index and ID of a failing row in place of its raw bytes.
void PrintTo (const RowCase& row, std::ostream* os) { *os << row.index << " " << row.id; }

class ParameterRows : public ::testing::TestWithParam<RowCase>
{
};

// Compares one row with all tables at its index. The checks do not stop at the first difference,
// so a single run shows everything that changed in a row.
TEST_P (ParameterRows, MatchTheCatalogue)
{
    const auto& row = GetParam();
    const int i = row.index;
    EXPECT_EQ (at (PARAM_IDS, i), row.id);
    EXPECT_EQ (at (PARAM_IDENTIFIERS, i).toString(), row.id);
    EXPECT_EQ (at (PARAM_NAMES, i), row.name);
    EXPECT_EQ (at (PARAM_SHORT_NAMES, i), row.caption);
    EXPECT_EQ (at (PARAM_UNITS, i), row.unit);
    // The numbers are compared exactly, not within a tolerance. This works because both sides are
    // floats rounded from the same decimal literals.
    EXPECT_EQ (at (PARAM_RANGES, i).start, row.start);
    EXPECT_EQ (at (PARAM_RANGES, i).end, row.end);
    EXPECT_EQ (at (PARAM_RANGES, i).interval, row.step);
    EXPECT_EQ (at (PARAM_RANGES, i).skew, row.skew);
    EXPECT_EQ (at (PARAM_DEFAULTS, i), row.defaultValue);
    EXPECT_EQ (choicesJoined (i), row.choices);
    EXPECT_EQ (flagLetters (i), row.flags);
    EXPECT_EQ (at (PARAM_DESCRIPTIONS, i), row.help);
}

// Defaults of choices are positions: entry 222 has default 3, the text "1/4", and entry 227 has 7,
// "1/16". In the two flow rows the string is split after the arrow's last byte, because the B or C
// that follows is also a hex digit and would be read as part of the escape. The index serves as
// the test name, so it may appear only once in the list.
INSTANTIATE_TEST_SUITE_P (
    Catalogue, ParameterRows,
    ::testing::Values (
        RowCase { 0, "TD_THRESHOLD_A", "TD Thresh 1", "Thresh 1", "dB", -70, 6, 0.2f, 1, -6, "", "H", "Thresh 1: the level a hit's attack must pass to count as a hard transient (Lane 1); higher marks fewer, louder hits" },
        RowCase { 3, "TD_THRESHOLD_FLOOR", "TD Threshold Floor", "Threshold Floor", "dB", -70, 6, 1, 1, -60, "", "H", "Threshold Floor: not used by detection, kept for hosts and saved sessions; higher or lower changes nothing" },
        RowCase { 5, "TD_SENSITIVITY_B", "TD Sens", "Sens", "", 0, 100, 1, 1, 50, "", "", "Sens: how sharp a hit's rise must be, measured against Thresh 2, to count for Lane 2; higher marks fewer, cleaner hits" },
        RowCase { 6, "TD_HOLD_A", "TD Hold", "Hold", "ms", 0, 500, 1, 0.5f, 0, "", "", "Hold: how long each Lane 1 mark stays on after its hit; higher keeps the lane open over more of the hit's body" },
        RowCase { 9, "TD_EQ_HIGHCUT_A", "TD HC", "HC", "", 0, 1, 0, 1, 0, "", "", "HiCut: switches on the high cut the detector listens through for Thresh 1; on, it ignores the highs above HC Freq" },
        RowCase { 12, "TD_EQ_HIGHCUT_FREQ_A", "TD HC Freq", "HC Freq", "Hz", 20, 20000, 1, 0.3f, 12000, "", "", "HC Freq: where the detection high cut for Thresh 1 starts; higher lets the detector hear more of the highs" },
        RowCase { 14, "TD_EQ_LOWCUT_SLOPE_A", "TD LC Slope", "LC Slope", "dB/oct", 0, 9, 1, 1, 1, "6|12|18|24|30|36|48|72|96|Brickwall", "", "LC Slope: how steeply the detection low cut for Thresh 1 falls, in dB per octave; higher cuts harder, Brickwall hardest" },
        RowCase { 16, "TD_EQ_SOLO_A", "TD EQ Mon", "EQ Mon", "", 0, 1, 0, 1, 0, "", "", "Solo sidechain EQ: plays the output through the detection EQ for Thresh 1 so you hear what it listens to; it does nothing while both cuts are off" },
        RowCase { 17, "TD_EQ_LOWCUT_B", "TD LC", "LC", "", 0, 1, 0, 1, 0, "", "", "LoCut: switches on the low cut the detector listens through for Thresh 2; on, it ignores the lows below LC Freq" },
        RowCase { 20, "TD_EQ_LOWCUT_Q_B", "TD Q", "Q", "", 0.025f, 40, 0.01f, 0.35f, 0.707f, "", "", "Q: the resonance of the detection low cut for Thresh 2 at LC Freq; higher peaks more sharply there" },
        RowCase { 24, "TD_EQ_HIGHCUT_SLOPE_B", "TD HC Slope", "HC Slope", "dB/oct", 0, 9, 1, 1, 1, "6|12|18|24|30|36|48|72|96|Brickwall", "", "HC Slope: how steeply the detection high cut for Thresh 2 falls, in dB per octave; higher cuts harder, Brickwall hardest" },
        RowCase { 25, "TD_EQ_SOLO_B", "TD EQ Mon", "EQ Mon", "", 0, 1, 0, 1, 0, "", "", "Solo sidechain EQ: plays the output through the detection EQ for Thresh 2 so you hear what it listens to; it does nothing while both cuts are off" },
        RowCase { 26, "TD_LOOKAHEAD", "TD Lookahead", "Lookahead", "ms", 0, 20, 1, 1, 10, "", "", "Lookahead: how far ahead the detector looks, delaying the output by as much; higher catches attacks sooner but adds latency" },
        RowCase { 27, "TD_ADAPTIVE_ZOOM", "TD AutoZoom", "AutoZoom", "", 0, 1, 0, 1, 0, "", "", "AutoZoom: lets the display's range follow the level of the signal; on, it replaces the fixed Amp Range" },
        RowCase { 28, "TD_AMPLITUDE_SCOPE", "TD AmpRange", "AmpRange", "dB", 0, 5, 0, 1, 5, "6|12|18|32|48|64", "", "Amp Range: the span of levels the display shows below its top; higher shows quieter detail, lower magnifies the loud part" },
        RowCase { 29, "TD_DETECTION_MODE", "TD Mode", "Mode", "", 0, 2, 1, 1, 0, "Percussive|Sustained|Adaptive", "H",
                  "Mode: how the detector decides: Percussive reacts to sharp attacks, Sustained to slower swells and note starts, Adaptive blends the two by itself" },
        RowCase { 30, "TD_UI_ACTIVE_LANE", "TD Active Lane", "Active Lane", "", 1, 3, 1, 1, 1, "", "", "Lane chips: the lane whose threshold and output EQ the detection panel edits; higher moves from Lane 1 (hard hits) toward Lane 3 (the rest)" },
        RowCase { 31, "TD_UI_EQ_MODE", "TD EQ Mode", "EQ Mode", "", 0, 1, 1, 1, 1, "", "", "InputEQ: the detection panel shows the detection EQ when on and the lane's output EQ when off" },
        RowCase { 32, "LANE_1_MUTE", "Lane 1 Mute", "Mute", "", 0, 1, 0, 1, 1, "", "H", "M: silences this lane while lit; hosts show the lane as Playing or Muted" },
        RowCase { 34, "LANE_1_GAIN", "Lane 1 Gain", "Gain", "dB", -15, 15, 0.1f, 1, 0, "", "H", "GAIN: the level of this lane after its gate; higher makes the lane louder" },
        RowCase { 35, "LANE_1_FX_A", "Lane 1 FX Send A", "FX A", "", 0, 1, 0, 1, 0, "", "HSR", "FX A: feeds this lane into slot FX A while lit; a lane with any send lit is heard only through its slots" },
        RowCase { 38, "LANE_1_OUT_EQ_ENABLE", "Lane 1 EQ", "EQ", "", 0, 1, 0, 1, 0, "", "", "OutputEQ: switches this lane's eight-band output EQ on; off, the lane passes unfiltered" },
        RowCase { 39, "LANE_1_OUT_EQ_1_ON", "Lane 1 Out Eq 1 On", "On", "", 0, 1, 0, 1, 1, "", "", "Band chip: switches this band of the lane's output EQ on; off, the band leaves the lane untouched" },
        RowCase { 40, "LANE_1_OUT_EQ_1_TYPE", "Lane 1 Out Eq 1 Type", "Type", "", 2, 3, 1, 1, 2, "Low Cut|Low Shelf", "", "Type: the band's filter, a cut or shelf on bands 1 and 8 and a bell or notch on the others" },
        RowCase { 41, "LANE_1_OUT_EQ_1_FREQ", "Lane 1 Out Eq 1 Freq", "Freq", "Hz", 20, 20000, 1, 0.3f, 30, "", "", "Freq: the band's centre or cutoff frequency; higher moves the band up the spectrum" },
        RowCase { 42, "LANE_1_OUT_EQ_1_GAIN", "Lane 1 Out Eq 1 Gain", "Gain", "dB", -24, 24, 0.1f, 1, 0, "", "", "Gain: how far a bell or shelf band lifts or lowers the lane; higher boosts more, below 0 dB it cuts" },
        RowCase { 43, "LANE_1_OUT_EQ_1_Q", "Lane 1 Out Eq 1 Q", "Q", "", 0.025f, 40, 0.01f, 0.35f, 0.707f, "", "", "Q: the band's width, or a cut's resonance at its corner; higher is narrower and more resonant" },
        RowCase { 44, "LANE_1_OUT_EQ_1_SLOPE", "Lane 1 Out Eq 1 Slope", "Slope", "dB/oct", 0, 9, 1, 1, 1, "6|12|18|24|30|36|48|72|96|Brickwall", "",
                  "Slope: how steeply a cut band falls away, in dB per octave; higher cuts harder, Brickwall hardest" },
        RowCase { 46, "LANE_1_OUT_EQ_2_TYPE", "Lane 1 Out Eq 2 Type", "Type", "", 0, 1, 1, 1, 0, "Bell|Notch", "", "Type: the band's filter, a cut or shelf on bands 1 and 8 and a bell or notch on the others" },
        RowCase { 77, "LANE_1_OUT_EQ_7_FREQ", "Lane 1 Out Eq 7 Freq", "Freq", "Hz", 20, 20000, 1, 0.3f, 8000, "", "", "Freq: the band's centre or cutoff frequency; higher moves the band up the spectrum" },
        RowCase { 81, "LANE_1_OUT_EQ_8_ON", "Lane 1 Out Eq 8 On", "On", "", 0, 1, 0, 1, 1, "", "", "Band chip: switches this band of the lane's output EQ on; off, the band leaves the lane untouched" },
        RowCase { 82, "LANE_1_OUT_EQ_8_TYPE", "Lane 1 Out Eq 8 Type", "Type", "", 4, 5, 1, 1, 4, "High Cut|High Shelf", "", "Type: the band's filter, a cut or shelf on bands 1 and 8 and a bell or notch on the others" },
        RowCase { 83, "LANE_1_OUT_EQ_8_FREQ", "Lane 1 Out Eq 8 Freq", "Freq", "Hz", 20, 20000, 1, 0.3f, 16000, "", "", "Freq: the band's centre or cutoff frequency; higher moves the band up the spectrum" },
        RowCase { 88, "LANE_2_SOLO", "Lane 2 Solo", "Solo", "", 0, 1, 0, 1, 0, "", "H", "S: plays only this lane while lit; soloing one lane clears the solo of the others" },
        RowCase { 92, "LANE_2_FX_C", "Lane 2 FX Send C", "FX C", "", 0, 1, 0, 1, 0, "", "HSR", "FX C: feeds this lane into slot FX C while lit; a lane with any send lit is heard only through its slots" },
        RowCase { 108, "LANE_2_OUT_EQ_3_FREQ", "Lane 2 Out Eq 3 Freq", "Freq", "Hz", 20, 20000, 1, 0.3f, 250, "", "", "Freq: the band's centre or cutoff frequency; higher moves the band up the spectrum" },
        RowCase { 146, "LANE_3_FX_B", "Lane 3 FX Send B", "FX B", "", 0, 1, 0, 1, 0, "", "HSR", "FX B: feeds this lane into slot FX B while lit; a lane with any send lit is heard only through its slots" },
        RowCase { 196, "LANE_3_OUT_EQ_8_SLOPE", "Lane 3 Out Eq 8 Slope", "Slope", "dB/oct", 0, 9, 1, 1, 1, "6|12|18|24|30|36|48|72|96|Brickwall", "",
                  "Slope: how steeply a cut band falls away, in dB per octave; higher cuts harder, Brickwall hardest" },
        RowCase { 197, "FX_A_EFFECT", "FX A Effect", "FX", "", 0, 8, 1, 1, 5, "bitcrush|delay|flanger|grain|overdrive|pitch|reverb|repeater|waveshaper", "HSE",
                  "FX: the effect this slot runs; click a name beside the lights, or drag over the selector to scroll the nine effects" },
        RowCase { 198, "FX_A_SYNC", "FX A Sync", "sync", "", 0, 1, 1, 1, 0, "", "HS", "sync: ties the slot's time or rate knob to the host tempo; on, the knob steps through note values" },
        RowCase { 199, "FX_A_DRYWET", "FX A Dry/Wet", "drywet", "%", 0, 100, 1, 1, 100, "", "HSE", "mix: how much of the effect the slot passes on against the dry lanes feeding it; higher is wetter" },
        RowCase { 200, "FX_A_PITCH_FREQ_SHIFT", "FX A Pitch Transpose", "Transpose", "st", -24, 24, 1, 1, 0, "", "HSE", "pitch: the frequency shift in semitones, as it would move a 440 Hz tone; higher shifts every frequency further up" },
        RowCase { 201, "FX_A_PITCH_HZ_MODE", "FX A Pitch Hz", "Hz", "", 0, 1, 1, 1, 0, "", "S", "st/hz: sets pitch and detune in hertz instead of semitones and cents; on, both knobs read in hertz" },
        RowCase { 203, "FX_A_PITCH_STEREO_DETUNE", "FX A Pitch Detune", "Detune", "ct", 0, 100, 0.1f, 1, 0, "", "HSE", "detune: shifts left and right apart, in cents of a 440 Hz tone; higher spreads them wider" },
        RowCase { 204, "FX_A_PITCH_STEREO_DETUNE_HZ", "FX A Pitch Detune (Hz)", "Detune", "Hz", 0, 100, 0.1f, 1, 0, "", "HSE", "detune (hz): shifts left and right apart, in hertz; higher spreads them wider" },
        RowCase { 206, "FX_A_PITCH_DRYWET", "FX A Pitch drywet", "drywet", "", 0, 100, 1, 1, 100, "", "", "drywet: not used, the slot's mix sets the dry/wet of every effect; higher or lower changes nothing" },
        RowCase { 207, "FX_A_WAVESHAPER_GAIN", "FX A Waveshaper Drive", "Drive", "", 0, 100, 0, 1, 50, "", "HSE", "drive: how hard the signal hits the saturation curve; higher distorts more" },
        RowCase { 209, "FX_A_WAVESHAPER_ASYM", "FX A Waveshaper Asym", "Asym", "", 0, 1, 0.01f, 1, 1, "", "HSE", "asym: shapes the positive half of the wave harder than the negative; higher adds more even harmonics" },
        RowCase { 212, "FX_A_OVERDRIVE_FREQ", "FX A Overdrive Freq", "Freq", "Hz", 20, 20000, 1, 0.25f, 1000, "", "HSE", "freq: only the signal above this frequency is driven, the lows reach the output through the dry side of mix; higher drives a thinner part" },
        RowCase { 215, "FX_A_BITCRUSH_RATE", "FX A Bitcrush Rate", "Rate", "Hz", 20, 20000, 1, 0.25f, 20000, "", "HSE", "rate: the sample rate the signal is held at; higher is cleaner, lower grittier with more aliasing" },
        RowCase { 217, "FX_A_BITCRUSH_WANDER", "FX A Bitcrush Wander", "Wander", "%", 0, 100, 1, 1, 0, "", "HSE",
                  "wander: drifts the rate up and down at random, by up to half at 100 %; higher wobbles more, like worn tape" },
        RowCase { 218, "FX_A_BITCRUSH_DRYWET", "FX A Bitcrush drywet", "drywet", "", 0, 100, 1, 1, 100, "", "", "drywet: not used, the slot's mix sets the dry/wet of every effect; higher or lower changes nothing" },
        RowCase { 221, "FX_A_DELAY_TIME", "FX A Delay Time", "time", "ms", 0, 1000, 1, 1, 200, "", "HSE", "time: the time between echoes; higher spaces them further apart" },
        RowCase { 222, "FX_A_DELAY_TIME_SYNC", "FX A Delay Time (Sync)", "time", "", 0, 9, 0, 1, 3, "1/1|1/2|1/3|1/4|1/6|1/8|1/12|1/16|1/24|1/32", "HSE", "time (sync): the time between echoes as a note value of the host tempo; turning it up shortens it" },
        RowCase { 223, "FX_A_DELAY_WIDTH", "FX A Delay Width", "width", "%", 0, 100, 1, 1, 0, "", "HSE", "width: 0 % keeps the echoes in the middle, 100 % bounces them left and right; higher is a wider ping-pong" },
        RowCase { 226, "FX_A_GRAIN_RATE", "FX A Grain Rate", "rate", "Hz", 0.1f, 100, 0.01f, 0.3f, 10, "", "HSE", "rate: how many grains start per second, each shorter the more there are; higher is denser" },
        RowCase { 227, "FX_A_GRAIN_RATE_SYNC", "FX A Grain Rate (Sync)", "rate", "", 0, 10, 1, 1, 7, "1/1|1/2|1/3|1/4|1/6|1/8|1/12|1/16|1/24|1/32|1/64", "HSE", "rate (sync): one grain per note value of the host tempo; turning it up starts grains more often" },
        RowCase { 228, "FX_A_GRAIN_PITCH", "FX A Grain Pitch", "pitch", "st", -24, 24, 0.01f, 1, 0, "", "HSE", "pitch: the pitch of the grains in semitones; higher plays them higher" },
        RowCase { 229, "FX_A_GRAIN_SHAPE", "FX A Grain Shape", "shape", "", 0, 4, 1, 1, 2, "rectangle|triangle|round|slopeup|slopedown", "H", "Grain Shape: the volume envelope of each grain, from a hard-edged rectangle to round or sloped fades" },
        RowCase { 232, "FX_A_REVERB_PREDELAY_SYNC", "FX A Reverb Predelay (Sync)", "predelay", "", 0, 11, 1, 1, 1, "0|1/64|1/32|1/24|1/16|1/12|1/8|1/6|1/4|1/3|1/2|1/1", "HSE",
                  "pre (sync): the gap before the reverb starts as a note value of the host tempo; turning it up lengthens it" },
        RowCase { 234, "FX_A_REVERB_DECAY", "FX A Reverb Decay", "decay", "ms", 0, 10000, 1, 1, 4000, "", "HSE", "decay: how long the tail rings; higher is longer" },
        RowCase { 238, "FX_A_CHOP_RATE", "FX A Chop Rate", "Rate", "Hz", 0.5f, 50, 0.1f, 0.4f, 8, "", "HSE", "rate: how fast the slice repeats, the slice being one period long; higher repeats a shorter slice faster" },
        RowCase { 240, "FX_A_CHOP_NUMBER_OF_REPEATS", "FX A Chop Repeats", "Repeats", "", 0, 16, 1, 1, 4, "", "HSE", "reps: how many times the slice repeats after each transient before the lane plays on; higher repeats more, 0 switches it off" },
        RowCase { 242, "FX_A_CHOP_VOLUME_DECAY", "FX A Chop Vol Decay", "Vol Decay", "", 0, 100, 1, 1, 0, "", "HSE", "decay: how much quieter each repeat is than the one before, 3 dB at 100; higher fades faster" },
        RowCase { 243, "FX_A_FLANGER_RATE", "FX A Flanger Rate", "Rate", "Hz", 0.05f, 5, 0.01f, 0.4f, 0.5f, "", "HSE", "rate: the speed of the sweep; higher sweeps faster" },
        RowCase { 244, "FX_A_FLANGER_RATE_SYNC", "FX A Flanger Rate (Sync)", "Rate", "", 0, 12, 1, 1, 3, "4/1|3/1|2/1|1/1|1/2|1/3|1/4|1/6|1/8|1/12|1/16|1/24|1/32", "HSE",
                  "rate (sync): one sweep per note value of the host tempo; turning it up sweeps faster" },
        RowCase { 248, "FX_A_FLANGER_DRYWET", "FX A Flanger drywet", "drywet", "", 0, 100, 1, 1, 50, "", "", "drywet: not used, the slot's mix sets the dry/wet of every effect; higher or lower changes nothing" },
        RowCase { 249, "FX_B_EFFECT", "FX B Effect", "FX", "", 0, 8, 1, 1, 0, "bitcrush|delay|flanger|grain|overdrive|pitch|reverb|repeater|waveshaper", "HSE",
                  "FX: the effect this slot runs; click a name beside the lights, or drag over the selector to scroll the nine effects" },
        RowCase { 281, "FX_B_GRAIN_SHAPE", "FX B Grain Shape", "shape", "", 0, 4, 1, 1, 2, "rectangle|triangle|round|slopeup|slopedown", "H", "Grain Shape: the volume envelope of each grain, from a hard-edged rectangle to round or sloped fades" },
        RowCase { 301, "FX_C_EFFECT", "FX C Effect", "FX", "", 0, 8, 1, 1, 6, "bitcrush|delay|flanger|grain|overdrive|pitch|reverb|repeater|waveshaper", "HSE",
                  "FX: the effect this slot runs; click a name beside the lights, or drag over the selector to scroll the nine effects" },
        RowCase { 342, "FX_C_CHOP_RATE", "FX C Chop Rate", "Rate", "Hz", 0.5f, 50, 0.1f, 0.4f, 8, "", "HSE", "rate: how fast the slice repeats, the slice being one period long; higher repeats a shorter slice faster" },
        RowCase { 352, "FX_C_FLANGER_DRYWET", "FX C Flanger drywet", "drywet", "", 0, 100, 1, 1, 50, "", "", "drywet: not used, the slot's mix sets the dry/wet of every effect; higher or lower changes nothing" },
        RowCase { 353, "FX_FLOW_FLOW_AB", "FX Flow A>B", "A>B", "", 0, 1, 1, 1, 0, "", "HSE", "A\xe2\x86\x92" "B: feeds the output of FX A into FX B instead of straight to the output; on, the two run in a chain" },
        RowCase { 354, "FX_FLOW_FLOW_BC", "FX Flow B>C", "B>C", "", 0, 1, 1, 1, 0, "", "HSE", "B\xe2\x86\x92" "C: feeds the output of FX B into FX C instead of straight to the output; on, the two run in a chain" },
        RowCase { 355, "GLOBAL_INPUT_GAIN", "Global In", "In", "dB", -15, 15, 0.1f, 1, 0, "", "H", "In: the level of the input before detection and the lanes; higher pushes more hits over the thresholds" },
        RowCase { 356, "GLOBAL_OUTPUT_GAIN", "Global Out", "Out", "dB", -15, 15, 0.1f, 1, 0, "", "H", "Out: the level of the processed signal before Mix blends the dry input back in; higher is louder" },
        RowCase { 357, "GLOBAL_MIX", "Global Mix", "Mix", "%", 0, 100, 1, 1, 100, "", "H", "Mix: blends the dry input, after In and delayed by the lookahead, with the processed signal; higher is more processed" },
        RowCase { 358, "GLOBAL_BYPASS", "Global Bypass", "Bypass", "", 0, 1, 1, 1, 0, "", "H", "Bypass: passes the input through untouched, delayed by the lookahead and without In; on skips all processing" },
        RowCase { 359, "GLOBAL_PERFORMANCE_MODE", "Global Perf", "Perf", "", 0, 1, 0, 1, 0, "", "",
                  "GATE MODE: on, send buttons and MIDI notes open a send only while held; off (LATCH MODE), a click switches it" },
        RowCase { 360, "GLOBAL_SC_MASTER", "Global SC Master", "SC Master", "", 0, 3, 1, 1, 0, "Off|Lane 1|Lane 2|Lane 3", "",
                  "SC Master: the lane whose level ducks the other two, or Off; choosing a lane starts the ducking" },
        RowCase { 361, "GLOBAL_SC_RATIO", "Global Ratio", "Ratio", ":1", 1, 64, 1, 0.5f, 64, "", "", "Ratio: how hard the other lanes duck under the master lane; higher ducks deeper, 64:1 acts as a limiter" },
        RowCase { 362, "GLOBAL_SC_ATTACK", "Global Atk", "Atk", "ms", 0.1f, 100, 0.1f, 0.5f, 10, "", "", "Atk: how fast the other lanes duck when the master lane plays; higher ducks more slowly" },
        RowCase { 363, "GLOBAL_SC_RELEASE", "Global Rel", "Rel", "ms", 10, 1000, 1, 0.5f, 150, "", "", "Rel: how fast the ducked lanes come back after the master lane falls; higher returns more slowly" }),
    [] (const auto& info) { return std::to_string (info.param.index); });

//==============================================================================
// Every row against the committed golden catalogue (tab-separated, one row per index).
TEST (ParameterTable, EveryRowEqualsTheGoldenCatalogue)
{
    // The directory comes from a macro that must be a string set by the build. The ID rows above
    // are a sample; this file has to hold the whole table.
    const juce::File file (juce::String (VORTANE_FIXTURES_DIR) + "/parameter_catalogue.tsv");
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

    juce::StringArray lines;
    file.readLines (lines);
    // Removes the empty text a newline at the end of the file can leave, which would throw off the
    // line count.
    lines.removeEmptyStrings();
    // Fatal, because the loop reads line i + 1 for each parameter and needs 365 lines.
    ASSERT_EQ (lines.size(), 1 + NUM_PARAMS); // a header line, then the rows

    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        // Splitting at tabs keeps empty cells, so a row without a unit or choices still has its
        // later cells in the right columns.
        const auto cells = juce::StringArray::fromTokens (lines[i + 1], "\t", "");
        // The last column read is 12, so a row with fewer cells must stop the test here.
        ASSERT_EQ (cells.size(), 13) << lines[i + 1];
        SCOPED_TRACE (cells[1]);
        // Narrowing to float is needed for the exact comparison: 0.2 as a double is not equal to
        // 0.2f, but rounded to float it is.
        const auto number = [&] (int column) { return (float) cells[column].getDoubleValue(); };
        // The row's own number must match its position, which shows a line that was moved or
        // pasted twice more clearly than eleven differing texts would.
        EXPECT_EQ (cells[0].getIntValue(), i);
        EXPECT_EQ (at (PARAM_IDS, i), cells[1]);
        EXPECT_EQ (at (PARAM_IDENTIFIERS, i).toString(), cells[1]);
        EXPECT_EQ (at (PARAM_NAMES, i), cells[2]);
        EXPECT_EQ (at (PARAM_SHORT_NAMES, i), cells[3]);
        EXPECT_EQ (at (PARAM_UNITS, i), cells[4]);
        EXPECT_EQ (at (PARAM_RANGES, i).start, number (5));
        EXPECT_EQ (at (PARAM_RANGES, i).end, number (6));
        EXPECT_EQ (at (PARAM_RANGES, i).interval, number (7));
        EXPECT_EQ (at (PARAM_RANGES, i).skew, number (8));
        EXPECT_EQ (at (PARAM_DEFAULTS, i), number (9));
        EXPECT_EQ (choicesJoined (i), cells[10]);
        EXPECT_EQ (flagLetters (i), cells[11]);
        EXPECT_EQ (at (PARAM_DESCRIPTIONS, i), cells[12]);
    }
}

//==============================================================================
// The named index constants point at the entries whose IDs they name.
TEST (ParameterIndices, NamedConstantsMatchTheIds)
{
    using namespace ParamIndex;
    // Pairs each constant with the ID expected at its index, so a constant that slipped by one
    // fails with the ID it now hits. The two filter bases are paired with the first entry of their
    // filter, the low cut switch.
    const std::pair<int, const char*> named[] = {
        { TD_THRESHOLD_A, "TD_THRESHOLD_A" }, { TD_THRESHOLD_B, "TD_THRESHOLD_B" }, { TD_THRESHOLD_C, "TD_THRESHOLD_C" },
        { TD_THRESHOLD_FLOOR, "TD_THRESHOLD_FLOOR" }, { TD_SENSITIVITY_A, "TD_SENSITIVITY_A" },
        { TD_SENSITIVITY_B, "TD_SENSITIVITY_B" }, { TD_HOLD_A, "TD_HOLD_A" }, { TD_HOLD_B, "TD_HOLD_B" },
        { TD_FILTER_BASE_A, "TD_EQ_LOWCUT_A" }, { TD_FILTER_BASE_B, "TD_EQ_LOWCUT_B" },
        { TD_LOOKAHEAD, "TD_LOOKAHEAD" }, { TD_ADAPTIVE_ZOOM, "TD_ADAPTIVE_ZOOM" },
        { TD_AMPLITUDE_SCOPE, "TD_AMPLITUDE_SCOPE" }, { TD_DETECTION_MODE, "TD_DETECTION_MODE" },
        { TD_UI_ACTIVE_LANE, "TD_UI_ACTIVE_LANE" }, { TD_UI_EQ_MODE, "TD_UI_EQ_MODE" },
        { FX_FLOW_AB, "FX_FLOW_FLOW_AB" }, { FX_FLOW_BC, "FX_FLOW_FLOW_BC" },
        { GLOBAL_INPUT_GAIN, "GLOBAL_INPUT_GAIN" }, { GLOBAL_OUTPUT_GAIN, "GLOBAL_OUTPUT_GAIN" },
        { GLOBAL_MIX, "GLOBAL_MIX" }, { GLOBAL_BYPASS, "GLOBAL_BYPASS" },
        { GLOBAL_PERFORMANCE_MODE, "GLOBAL_PERFORMANCE_MODE" }, { GLOBAL_SC_MASTER, "GLOBAL_SC_MASTER" },
        { GLOBAL_SC_RATIO, "GLOBAL_SC_RATIO" }, { GLOBAL_SC_ATTACK, "GLOBAL_SC_ATTACK" },
        { GLOBAL_SC_RELEASE, "GLOBAL_SC_RELEASE" },
    };
    for (const auto& [index, id] : named)
        EXPECT_EQ (at (PARAM_IDS, index), id);

    // Read side by side with the offsets below: the word at position k belongs to the offset at
    // position k. A new filter entry has to be added at the same place in both lists, and the
    // loop's limit of 9 raised.
    const char* filterWords[] = { "TD_EQ_LOWCUT", "TD_EQ_HIGHCUT", "TD_EQ_LOWCUT_FREQ", "TD_EQ_LOWCUT_Q",
                                  "TD_EQ_HIGHCUT_FREQ", "TD_EQ_HIGHCUT_Q", "TD_EQ_LOWCUT_SLOPE",
                                  "TD_EQ_HIGHCUT_SLOPE", "TD_EQ_SOLO" };
    const int filterOffsets[] = { TdFilter::LOW_CUT_ON, TdFilter::HIGH_CUT_ON, TdFilter::LOW_CUT_FREQ, TdFilter::LOW_CUT_Q,
                                  TdFilter::HIGH_CUT_FREQ, TdFilter::HIGH_CUT_Q, TdFilter::LOW_CUT_SLOPE,
                                  TdFilter::HIGH_CUT_SLOPE, TdFilter::MONITOR };
    // Covers 2 * 9 = 18 detector entries. The threshold's letter stands at the end of these IDs,
    // unlike the letter of a slot.
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ (at (PARAM_IDS, tdFilter (t, filterOffsets[k])), juce::String (filterWords[k]) + (t == 0 ? "_A" : "_B"));

    // Index functions count lanes from 0 and IDs from 1, so the prefix adds one.
    for (int laneIndex = 0; laneIndex < 3; ++laneIndex)
    {
        const auto prefix = "LANE_" + juce::String (laneIndex + 1) + "_";
        EXPECT_EQ (at (PARAM_IDS, lane (laneIndex, Lane::MUTE)), prefix + "MUTE");
        EXPECT_EQ (at (PARAM_IDS, lane (laneIndex, Lane::SOLO)), prefix + "SOLO");
        EXPECT_EQ (at (PARAM_IDS, lane (laneIndex, Lane::GAIN)), prefix + "GAIN");
        EXPECT_EQ (at (PARAM_IDS, lane (laneIndex, Lane::OUT_EQ_ENABLE)), prefix + "OUT_EQ_ENABLE");
        // The three sends of a lane are named after the slots they feed, A to C.
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ (at (PARAM_IDS, laneSend (laneIndex, s)), prefix + "FX_" + juce::String::charToString ((juce::juce_wchar) ('A' + s)));
        // Another pair of parallel lists: the word and the field at one position belong together.
        const char* bandWords[] = { "ON", "TYPE", "FREQ", "GAIN", "Q", "SLOPE" };
        const int bandFields[] = { Lane::Band::ON, Lane::Band::TYPE, Lane::Band::FREQ, Lane::Band::GAIN, Lane::Band::Q, Lane::Band::SLOPE };
        for (int band = 0; band < Lane::NUM_EQ_BANDS; ++band)
            for (int f = 0; f < 6; ++f)
                EXPECT_EQ (at (PARAM_IDS, laneEqBand (laneIndex, band, bandFields[f])),
                           prefix + "OUT_EQ_" + juce::String (band + 1) + "_" + bandWords[f]);
    }
    // The bands fill the lane to its end. In the last lane, which starts at 142, the last slope
    // field has offset 7 + 6 * 8 - 1 = 54, and 142 + 54 = 196, directly before the first slot at
    // 197.
    EXPECT_EQ (lane (2, Lane::EQ_BAND_BASE + Lane::EQ_BAND_STRIDE * Lane::NUM_EQ_BANDS - 1), 196);

    // Offsets within a slot, paired with what follows "FX_A_" and its counterparts in the ID. Free
    // and synced versions of a time or rate are separate entries.
    const std::pair<int, const char*> slotEntries[] = {
        { Slot::EFFECT, "EFFECT" }, { Slot::SYNC, "SYNC" }, { Slot::DRYWET, "DRYWET" },
        { Slot::PITCH_FREQ_SHIFT, "PITCH_FREQ_SHIFT" }, { Slot::PITCH_HZ_MODE, "PITCH_HZ_MODE" },
        { Slot::PITCH_HZ_FREQ, "PITCH_HZ_FREQ" }, { Slot::PITCH_STEREO_DETUNE, "PITCH_STEREO_DETUNE" },
        { Slot::PITCH_STEREO_DETUNE_HZ, "PITCH_STEREO_DETUNE_HZ" }, { Slot::PITCH_RANDOM_PITCH, "PITCH_RANDOM_PITCH" },
        { Slot::PITCH_DRYWET, "PITCH_DRYWET" }, { Slot::WAVESHAPER_GAIN, "WAVESHAPER_GAIN" },
        { Slot::WAVESHAPER_FOLD, "WAVESHAPER_FOLD" }, { Slot::WAVESHAPER_ASYM, "WAVESHAPER_ASYM" },
        { Slot::WAVESHAPER_DRYWET, "WAVESHAPER_DRYWET" }, { Slot::OVERDRIVE_DRIVE, "OVERDRIVE_DRIVE" },
        { Slot::OVERDRIVE_FREQ, "OVERDRIVE_FREQ" }, { Slot::OVERDRIVE_TONE, "OVERDRIVE_TONE" },
        { Slot::OVERDRIVE_DRYWET, "OVERDRIVE_DRYWET" }, { Slot::BITCRUSH_RATE, "BITCRUSH_RATE" },
        { Slot::BITCRUSH_BITS, "BITCRUSH_BITS" }, { Slot::BITCRUSH_WANDER, "BITCRUSH_WANDER" },
        { Slot::BITCRUSH_DRYWET, "BITCRUSH_DRYWET" }, { Slot::DELAY_FEEDBACK, "DELAY_FEEDBACK" },
        { Slot::DELAY_DIFF, "DELAY_DIFF" }, { Slot::DELAY_TIME, "DELAY_TIME" }, { Slot::DELAY_TIME_SYNC, "DELAY_TIME_SYNC" },
        { Slot::DELAY_WIDTH, "DELAY_WIDTH" }, { Slot::DELAY_DRYWET, "DELAY_DRYWET" }, { Slot::GRAIN_SPRAY, "GRAIN_SPRAY" },
        { Slot::GRAIN_RATE, "GRAIN_RATE" }, { Slot::GRAIN_RATE_SYNC, "GRAIN_RATE_SYNC" }, { Slot::GRAIN_PITCH, "GRAIN_PITCH" },
        { Slot::GRAIN_SHAPE, "GRAIN_SHAPE" }, { Slot::GRAIN_DRYWET, "GRAIN_DRYWET" },
        { Slot::REVERB_PREDELAY, "REVERB_PREDELAY" }, { Slot::REVERB_PREDELAY_SYNC, "REVERB_PREDELAY_SYNC" },
        { Slot::REVERB_SIZE, "REVERB_SIZE" }, { Slot::REVERB_DECAY, "REVERB_DECAY" },
        { Slot::REVERB_FEEDBACK, "REVERB_FEEDBACK" }, { Slot::REVERB_WIDTH, "REVERB_WIDTH" },
        { Slot::REVERB_DRYWET, "REVERB_DRYWET" }, { Slot::CHOP_RATE, "CHOP_RATE" }, { Slot::CHOP_RATE_SYNC, "CHOP_RATE_SYNC" },
        { Slot::CHOP_NUMBER_OF_REPEATS, "CHOP_NUMBER_OF_REPEATS" }, { Slot::CHOP_JITTER, "CHOP_JITTER" },
        { Slot::CHOP_VOLUME_DECAY, "CHOP_VOLUME_DECAY" }, { Slot::FLANGER_RATE, "FLANGER_RATE" },
        { Slot::FLANGER_RATE_SYNC, "FLANGER_RATE_SYNC" }, { Slot::FLANGER_FEEDBACK, "FLANGER_FEEDBACK" },
        { Slot::FLANGER_AMOUNT, "FLANGER_AMOUNT" }, { Slot::FLANGER_WIDTH, "FLANGER_WIDTH" },
        { Slot::FLANGER_DRYWET, "FLANGER_DRYWET" },
    };
    // As many pairs as a slot has entries. Since the words all differ and each must match its ID,
    // no offset of the slot can be left out.
    EXPECT_EQ (std::size (slotEntries), 52u);
    for (int s = 0; s < 3; ++s)
        for (const auto& [offset, word] : slotEntries)
            EXPECT_EQ (at (PARAM_IDS, slot (s, offset)),
                       "FX_" + juce::String::charToString ((juce::juce_wchar) ('A' + s)) + "_" + word);

    // The other direction, from an ID to its index: 301 + 41 = 342 for the third slot.
    EXPECT_EQ (indexOf ("FX_C_CHOP_RATE"), slot (2, Slot::CHOP_RATE));
    // Lane 2 starts at 87, its bands 7 later; the third band adds 2 * 6 and the frequency field 2,
    // which gives 108.
    EXPECT_EQ (indexOf ("LANE_2_OUT_EQ_3_FREQ"), laneEqBand (1, 2, Lane::Band::FREQ));
}

TEST (ParameterIndices, EffectCodesNameTheEffectList)
{
    // Slot A's list is enough here, since the other slots must have equal choices.
    const auto& effects = at (PARAM_CHOICES, ParamIndex::slot (0, ParamIndex::Slot::EFFECT));
    // Fatal, so that the enum values below are used as positions only in a list of the expected
    // length.
    ASSERT_EQ (effects.size(), NUM_FX_TYPES);
    // The enum's number is the parameter's value and the position in the list at once. Reordering
    // the enum or the texts alone would make a slot run another effect than the one it names.
    EXPECT_EQ (effects[(int) FxType::Bitcrush], "bitcrush");
    EXPECT_EQ (effects[(int) FxType::Delay], "delay");
    EXPECT_EQ (effects[(int) FxType::Flanger], "flanger");
    EXPECT_EQ (effects[(int) FxType::Grain], "grain");
    EXPECT_EQ (effects[(int) FxType::Overdrive], "overdrive");
    EXPECT_EQ (effects[(int) FxType::Pitch], "pitch");
    EXPECT_EQ (effects[(int) FxType::Reverb], "reverb");
    EXPECT_EQ (effects[(int) FxType::Repeater], "repeater");
    EXPECT_EQ (effects[(int) FxType::Waveshaper], "waveshaper");

    // Bands 0, 3 and 7 stand for the three kinds: low, middle and high. The other middle bands
    // have the same range, as the band test shows.
    const auto firstBandType = ParamIndex::laneEqBand (0, 0, ParamIndex::Lane::Band::TYPE);
    const auto midBandType = ParamIndex::laneEqBand (0, 3, ParamIndex::Lane::Band::TYPE);
    const auto lastBandType = ParamIndex::laneEqBand (0, 7, ParamIndex::Lane::Band::TYPE);
    // The range's ends are cast from the enum, so each pair of filter types must be neighbours
    // there, with the cut before the shelf and the bell before the notch.
    EXPECT_EQ (at (PARAM_RANGES, firstBandType).start, (float) EqBandType::LowCut);
    EXPECT_EQ (at (PARAM_RANGES, firstBandType).end, (float) EqBandType::LowShelf);
    EXPECT_EQ (at (PARAM_RANGES, midBandType).start, (float) EqBandType::Bell);
    EXPECT_EQ (at (PARAM_RANGES, midBandType).end, (float) EqBandType::Notch);
    EXPECT_EQ (at (PARAM_RANGES, lastBandType).start, (float) EqBandType::HighCut);
    EXPECT_EQ (at (PARAM_RANGES, lastBandType).end, (float) EqBandType::HighShelf);
}
