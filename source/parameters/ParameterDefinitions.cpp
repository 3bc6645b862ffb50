/*
 * Describes the plug-in's parameters as rows of text, range, default, choices and flags, and
 * spreads them over the parallel arrays of one Tables object. The add functions make the rows and
 * pass them one at a time to a TableBuilder, which copies each field to its array and works out
 * the kind from the range. A row's index is simply the order in which it was added, so the calls
 * in buildTables and the rows inside each function fix the whole layout. The result is built once,
 * on the first call of tables(), and is read-only afterwards.
 */
#include "ParameterDefinitions.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace ParameterDefinitions
{
namespace
{
    // Flag bits of a row.
    constexpr int H = 1; // host parameter
    // Carried by the lane sends, the two flow switches and the slot rows other than GRAIN_SHAPE
    // and the drywet leftovers. Detector, lane EQ and global rows lack it, so a preset does not
    // hold them.
    constexpr int S = 2; // saved in presets
    // Set on slot rows and the flow switches. A slot's EFFECT and DRYWET have it, SYNC and
    // PITCH_HZ_MODE do not, so randomizing leaves the choice of units alone.
    constexpr int E = 4; // randomized with the effects
    // Set on just the three FX sends of a lane, which keeps their randomizing apart from that of
    // the effects.
    constexpr int R = 8; // randomized with the sends

    // An aggregate filled by position in each add call. Five floats stand side by side, so the
    // compiler cannot notice two swapped numbers; a new or moved field means changing every row.
    struct Row
    {
        juce::String id;
        juce::String name;
        juce::String caption;
        juce::String unit;
        // In the parameter's own unit. Step 0 means no snapping and skew 1 a linear range; a skew
        // below 1 gives the low values more of the travel.
        float start, end, step, skew;
        // A plain value, not a normalised one: 80 means 80 Hz. For a choice row it is the value of
        // the chosen entry, counted from start.
        float defaultValue;
        // Empty for a row without named values. Otherwise it needs one name for each whole value
        // from start to end, since the value count is taken from this list and not from the range.
        juce::StringArray choices;
        int flags;
        juce::String help;
    };

    // The kind of a row and how many values a host steps through (see ParameterKind).
    std::pair<ParameterKind, int> kindOf (const Row& row)
    {
        // Tested first, so names win over any range. The amplitude scope has step 0 and six names:
        // it returns here as a choice of 6 and never reaches the division by step below.
        if (! row.choices.isEmpty())
            return { ParameterKind::choice, row.choices.size() };

        // Both spellings of a switch, step 0 and step 1, count as boolean. A 0 to 1 range with a
        // finer step, such as WAVESHAPER_ASYM with 0.01, falls through and ends as continuous.
        if (row.start == 0.0f && row.end == 1.0f && (row.step == 0.0f || row.step == 1.0f))
            return { ParameterKind::boolean, 2 };

        // The number of steps, one less than the number of values. With step 0, as in
        // WAVESHAPER_GAIN, the float division gives infinity; the step >= 1 test then makes
        // wholeSteps false, so that infinity is never converted to an int.
        const auto span = (row.end - row.start) / row.step;
        const bool wholeSteps = row.step >= 1.0f && row.step == std::floor (row.step) && row.start == std::floor (row.start)
                                && span == std::floor (span);
        // Transpose runs from -24 to 24 in steps of 1: span 48, hence 49 values, stepped if
        // maxSteppedValues allows that many. A skewed range is left out even with whole steps, as
        // TD_HOLD_A with skew 0.5 shows, because its values lie unevenly over the normalised 0 to
        // 1.
        if (row.skew == 1.0f && wholeSteps && span + 1.0f <= (float) maxSteppedValues)
            return { ParameterKind::stepped, (int) span + 1 };

        // The count 0 goes with continuous and means that there is no number of steps to report.
        return { ParameterKind::continuous, 0 };
    }

    // Appends rows to a Tables object it does not own, which must outlive it.
    class TableBuilder
    {
    public:
        explicit TableBuilder (Tables& t) : tables (t) {}

        // Writes one row to the same index of every array, so the arrays cannot drift apart.
        // Nothing here checks for a repeated ID.
        void add (const Row& row)
        {
            // Tested before any write, because the arrays are indexed without a bounds check. A
            // surplus row is dropped, with an assertion in debug builds.
            if (next >= NUM_PARAMS)
            {
                jassertfalse;
                return;
            }

            // Takes the current index and moves on to the next in one step, so rows can only be
            // appended in sequence.
            const auto i = (size_t) next++;
            tables.ids[i] = row.id;
            tables.identifiers[i] = juce::Identifier (row.id);
            tables.names[i] = row.name;
            tables.shortNames[i] = row.caption;
            tables.units[i] = row.unit;
            tables.descriptions[i] = row.help;
            // With skew 0.3, the middle of a 20 to 20000 Hz range is 20 + 19980 x 0.5^(1/0.3),
            // about 2002 Hz, where a linear range would give 10010 Hz.
            tables.ranges[i] = juce::NormalisableRange<float> (row.start, row.end, row.step, row.skew);
            tables.defaults[i] = row.defaultValue;
            tables.choices[i] = row.choices;
            // Derived from the row and not written in it, so changing a range, step, skew or
            // choice list can also change the kind a host sees.
            std::tie (tables.kinds[i], tables.valueCounts[i]) = kindOf (row);
            tables.isHostParameter[i] = (row.flags & H) != 0;
            tables.isSavedInPreset[i] = (row.flags & S) != 0;
            tables.isRandomizedEffect[i] = (row.flags & E) != 0;
            tables.isRandomizedSend[i] = (row.flags & R) != 0;
        }

        // The number of rows stored. Dropped rows are not counted, so it never exceeds NUM_PARAMS.
        int count() const { return next; }

    private:
        Tables& tables;
        // Index of the next free row, and so also the number stored so far.
        int next = 0;
    };

    // The distinct choice lists.
    juce::StringArray slopeList() { return { "6", "12", "18", "24", "30", "36", "48", "72", "96", "Brickwall" }; }
    // Six names for the values 0 to 5; the default 5 picks "64".
    juce::StringArray scopeList() { return { "6", "12", "18", "32", "48", "64" }; }
    juce::StringArray modeList() { return { "Percussive", "Sustained", "Adaptive" }; }
    // The three type lists share one numbering through the ranges of the band table: 0 and 1 for
    // the middle bands, 2 and 3 here, 4 and 5 for the high band. A type value therefore names one
    // filter whichever band it belongs to.
    juce::StringArray lowBandTypes() { return { "Low Cut", "Low Shelf" }; }
    juce::StringArray middleBandTypes() { return { "Bell", "Notch" }; }
    juce::StringArray highBandTypes() { return { "High Cut", "High Shelf" }; }
    // The position is the value of a slot's EFFECT row and of the defaults passed to addSlot: 0
    // bitcrush, 5 pitch, 6 reverb. The order is not alphabetical, as reverb stands before
    // repeater, and sorting it would change what those numbers select. The repeater's own rows
    // have IDs starting with CHOP.
    juce::StringArray effectList()
    {
        return { "bitcrush", "delay", "flanger", "grain", "overdrive", "pitch", "reverb", "repeater", "waveshaper" };
    }
    // From long to short, so a higher value is a shorter time or a faster rate. Index 3 is "1/4"
    // and index 7 is "1/16", the defaults of the delay and the repeater.
    juce::StringArray divisionsOf10() { return { "1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32" }; }
    juce::StringArray divisionsOf11()
    {
        // Extended at the end, so that the indices 0 to 9 mean the same divisions in both lists.
        auto list = divisionsOf10();
        list.add ("1/64");
        return list;
    }
    // Runs the other way from the rate lists, from none to a whole note, so that a higher value is
    // a longer gap. Its twelve entries need the range 0 to 11.
    juce::StringArray predelayDivisions()
    {
        return { "0", "1/64", "1/32", "1/24", "1/16", "1/12", "1/8", "1/6", "1/4", "1/3", "1/2", "1/1" };
    }
    // Begins with three divisions longer than a whole note, so its indices differ from those of
    // divisionsOf10: index 3 is "1/1" here and "1/4" there.
    juce::StringArray flangerDivisions()
    {
        return { "4/1", "3/1", "2/1", "1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32" };
    }
    juce::StringArray grainShapes() { return { "rectangle", "triangle", "round", "slopeup", "slopedown" }; }
    // "Off" takes index 0, which makes the value equal to the lane number for the other three.
    juce::StringArray sidechainMasterList() { return { "Off", "Lane 1", "Lane 2", "Lane 3" }; }

    // Adds 32 rows, at indices 0 to 31. The four thresholds and the mode are host parameters; the
    // others have no flags at all.
    void addDetector (TableBuilder& b)
    {
        const juce::StringArray none;
        const auto slopes = slopeList();
        b.add ({ "TD_THRESHOLD_A", "TD Thresh 1", "Thresh 1", "dB", -70.0f, 6.0f, 0.2f, 1.0f, -6.0f, none, H, "Thresh 1: the level a hit's attack must pass to count as a hard transient (Lane 1); higher marks fewer, louder hits" });
        b.add ({ "TD_THRESHOLD_B", "TD Thresh 2", "Thresh 2", "dB", -70.0f, 6.0f, 0.2f, 1.0f, -15.0f, none, H, "Thresh 2: the level a hit's attack must pass to count as a soft transient (Lane 2); higher leaves more to Lane 3" });
        b.add ({ "TD_THRESHOLD_C", "TD Thresh 3", "Thresh 3", "dB", -70.0f, 6.0f, 0.2f, 1.0f, -30.0f, none, H, "Thresh 3: not used by detection, kept for hosts and saved sessions; higher or lower changes nothing" });
        // Still takes a place in the tables: without it every later row would move down by one.
        // The same holds for the other rows described as not used.
        b.add ({ "TD_THRESHOLD_FLOOR", "TD Threshold Floor", "Threshold Floor", "dB", -70.0f, 6.0f, 1.0f, 1.0f, -60.0f, none, H, "Threshold Floor: not used by detection, kept for hosts and saved sessions; higher or lower changes nothing" });
        // The display name is the same for both thresholds, as it is for Hold and the filter rows
        // below. Only the ID tells such rows apart, so a search by name is ambiguous.
        b.add ({ "TD_SENSITIVITY_A", "TD Sens", "Sens", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, 0, "Sens: how sharp a hit's rise must be, measured against Thresh 1, to count for Lane 1; higher marks fewer, cleaner hits" });
        b.add ({ "TD_SENSITIVITY_B", "TD Sens", "Sens", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, 0, "Sens: how sharp a hit's rise must be, measured against Thresh 2, to count for Lane 2; higher marks fewer, cleaner hits" });
        // With skew 0.5 the middle of the travel is 500 x 0.5^2 = 125 ms, which leaves more room
        // for short holds.
        b.add ({ "TD_HOLD_A", "TD Hold", "Hold", "ms", 0.0f, 500.0f, 1.0f, 0.5f, 0.0f, none, 0, "Hold: how long each Lane 1 mark stays on after its hit; higher keeps the lane open over more of the hit's body" });
        b.add ({ "TD_HOLD_B", "TD Hold", "Hold", "ms", 0.0f, 500.0f, 1.0f, 0.5f, 0.0f, none, 0, "Hold: how long each Lane 2 mark stays on after its hit; higher keeps the lane open over more of the hit's body" });

        // The nine detection-filter entries of each threshold; the letter ends the ID, the digit
        // names the threshold in the description.
        for (const auto* threshold : { "A", "B" })
        {
            const juce::String letter (threshold);
            const juce::String digit (letter == "A" ? "1" : "2");
            // Appends the letter last, as in "TD_EQ_LOWCUT_FREQ_A", unlike the lane and slot IDs,
            // where the digit or letter comes near the front.
            const auto id = [&] (const char* stem) { return juce::String (stem) + "_" + letter; };
            // Puts the threshold's name between two pieces of text. It adds no space after the
            // digit, so the second piece has to begin with its own space or punctuation.
            const auto help = [&] (const char* before, const char* after)
            { return juce::String (before) + " for Thresh " + digit + after; };

            const auto lowCutOn = help ("LoCut: switches on the low cut the detector listens through", "; on, it ignores the lows below LC Freq");
            const auto highCutOn = help ("HiCut: switches on the high cut the detector listens through", "; on, it ignores the highs above HC Freq");
            const auto lowCutFreq = help ("LC Freq: where the detection low cut", " starts; higher leaves the detector fewer lows to react to");
            const auto lowCutQ = help ("Q: the resonance of the detection low cut", " at LC Freq; higher peaks more sharply there");
            const auto highCutFreq = help ("HC Freq: where the detection high cut", " starts; higher lets the detector hear more of the highs");
            const auto highCutQ = help ("Q: the resonance of the detection high cut", " at HC Freq; higher peaks more sharply there");
            const auto lowCutSlope = help ("LC Slope: how steeply the detection low cut", " falls, in dB per octave; higher cuts harder, Brickwall hardest");
            const auto highCutSlope = help ("HC Slope: how steeply the detection high cut", " falls, in dB per octave; higher cuts harder, Brickwall hardest");
            const auto monitor = help ("Solo sidechain EQ: plays the output through the detection EQ", " so you hear what it listens to; it does nothing while both cuts are off");

            b.add ({ id ("TD_EQ_LOWCUT"), "TD LC", "LC", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, 0, lowCutOn });
            b.add ({ id ("TD_EQ_HIGHCUT"), "TD HC", "HC", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, 0, highCutOn });
            // The two cuts share one range and skew, so the same knob position means the same
            // frequency on both; only the defaults differ, 80 Hz here and 12000 Hz for the high
            // cut.
            b.add ({ id ("TD_EQ_LOWCUT_FREQ"), "TD LC Freq", "LC Freq", "Hz", 20.0f, 20000.0f, 1.0f, 0.3f, 80.0f, none, 0, lowCutFreq });
            b.add ({ id ("TD_EQ_LOWCUT_Q"), "TD Q", "Q", "", 0.025f, 40.0f, 0.01f, 0.35f, 0.707f, none, 0, lowCutQ });
            b.add ({ id ("TD_EQ_HIGHCUT_FREQ"), "TD HC Freq", "HC Freq", "Hz", 20.0f, 20000.0f, 1.0f, 0.3f, 12000.0f, none, 0, highCutFreq });
            b.add ({ id ("TD_EQ_HIGHCUT_Q"), "TD Q", "Q", "", 0.025f, 40.0f, 0.01f, 0.35f, 0.707f, none, 0, highCutQ });
            // The value is an index into the slope names, not a slope: the default 1 stands for
            // "12" dB per octave and 9 for "Brickwall".
            b.add ({ id ("TD_EQ_LOWCUT_SLOPE"), "TD LC Slope", "LC Slope", "dB/oct", 0.0f, 9.0f, 1.0f, 1.0f, 1.0f, slopes, 0, lowCutSlope });
            b.add ({ id ("TD_EQ_HIGHCUT_SLOPE"), "TD HC Slope", "HC Slope", "dB/oct", 0.0f, 9.0f, 1.0f, 1.0f, 1.0f, slopes, 0, highCutSlope });
            b.add ({ id ("TD_EQ_SOLO"), "TD EQ Mon", "EQ Mon", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, 0, monitor });
        }

        b.add ({ "TD_LOOKAHEAD", "TD Lookahead", "Lookahead", "ms", 0.0f, 20.0f, 1.0f, 1.0f, 10.0f, none, 0, "Lookahead: how far ahead the detector looks, delaying the output by as much; higher catches attacks sooner but adds latency" });
        b.add ({ "TD_ADAPTIVE_ZOOM", "TD AutoZoom", "AutoZoom", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, 0, "AutoZoom: lets the display's range follow the level of the signal; on, it replaces the fixed Amp Range" });
        b.add ({ "TD_AMPLITUDE_SCOPE", "TD AmpRange", "AmpRange", "dB", 0.0f, 5.0f, 0.0f, 1.0f, 5.0f, scopeList(), 0, "Amp Range: the span of levels the display shows below its top; higher shows quieter detail, lower magnifies the loud part" });
        b.add ({ "TD_DETECTION_MODE", "TD Mode", "Mode", "", 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, modeList(), H,
                 "Mode: how the detector decides: Percussive reacts to sharp attacks, Sustained to slower swells and note starts, Adaptive blends the two by itself" });
        // Counts from 1 like the lane numbers in the IDs, so code that indexes an array with it
        // has to subtract 1. It classifies as stepped with three values, not as a choice.
        b.add ({ "TD_UI_ACTIVE_LANE", "TD Active Lane", "Active Lane", "", 1.0f, 3.0f, 1.0f, 1.0f, 1.0f, none, 0, "Lane chips: the lane whose threshold and output EQ the detection panel edits; higher moves from Lane 1 (hard hits) toward Lane 3 (the rest)" });
        b.add ({ "TD_UI_EQ_MODE", "TD EQ Mode", "EQ Mode", "", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, none, 0, "InputEQ: the detection panel shows the detection EQ when on and the lane's output EQ when off" });
    }

    // Lanes 2 and 3 equal lane 1 except for the digit in the ID and the display name.
    void addLane (TableBuilder& b, int laneNumber)
    {
        const juce::StringArray none;
        // Lane 2 gives "LANE_2_" and "Lane 2 ", which go in front of everything added below. Each
        // lane adds 55 rows: 7 of its own and 6 for each of the 8 bands.
        const auto idPrefix = "LANE_" + juce::String (laneNumber) + "_";
        const auto namePrefix = "Lane " + juce::String (laneNumber) + " ";
        // Supplies the lane prefixes and hands the rest on in Row order. The help text gets no
        // prefix, so it has to hold for all three lanes.
        const auto add = [&] (const char* idWord, const char* nameWord, const char* caption, const char* unit, float start,
                              float end, float step, float skew, float defaultValue, const juce::StringArray& choices,
                              int flags, const char* help)
        {
            b.add ({ idPrefix + idWord, namePrefix + nameWord, caption, unit, start, end, step, skew, defaultValue, choices, flags, help });
        };

        add ("MUTE", "Mute", "Mute", "", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, none, H, "M: silences this lane while lit; hosts show the lane as Playing or Muted");
        add ("SOLO", "Solo", "Solo", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, H, "S: plays only this lane while lit; soloing one lane clears the solo of the others");
        add ("GAIN", "Gain", "Gain", "dB", -15.0f, 15.0f, 0.1f, 1.0f, 0.0f, none, H, "GAIN: the level of this lane after its gate; higher makes the lane louder");
        // The three sends are the only lane rows saved in presets; mute, solo and gain are host
        // parameters without the S flag.
        add ("FX_A", "FX Send A", "FX A", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, H | S | R, "FX A: feeds this lane into slot FX A while lit; a lane with any send lit is heard only through its slots");
        add ("FX_B", "FX Send B", "FX B", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, H | S | R, "FX B: feeds this lane into slot FX B while lit; a lane with any send lit is heard only through its slots");
        add ("FX_C", "FX Send C", "FX C", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, H | S | R, "FX C: feeds this lane into slot FX C while lit; a lane with any send lit is heard only through its slots");
        // Off by default, so the outer bands, which start switched on, do not touch the lane until
        // this is turned on.
        add ("OUT_EQ_ENABLE", "EQ", "EQ", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, 0, "OutputEQ: switches this lane's eight-band output EQ on; off, the lane passes unfiltered");

        // What differs from band to band; everything else in the six rows of a band is the same
        // for all eight.
        struct Band
        {
            float onDefault;
            // The part of the shared type numbering this band may use. It has to span as many
            // whole values as typeChoices has names.
            float typeStart, typeEnd;
            juce::StringArray typeChoices;
            float typeDefault;
            float freqDefault;
        };
        // In band order. The outer two start on, as a low cut at 30 Hz (type 2) and a high cut at
        // 16000 Hz (type 4); the middle six start off, as bells (type 0).
        const Band bands[] = {
            { 1.0f, 2.0f, 3.0f, lowBandTypes(), 2.0f, 30.0f },      { 0.0f, 0.0f, 1.0f, middleBandTypes(), 0.0f, 100.0f },
            { 0.0f, 0.0f, 1.0f, middleBandTypes(), 0.0f, 250.0f },  { 0.0f, 0.0f, 1.0f, middleBandTypes(), 0.0f, 500.0f },
            { 0.0f, 0.0f, 1.0f, middleBandTypes(), 0.0f, 1000.0f }, { 0.0f, 0.0f, 1.0f, middleBandTypes(), 0.0f, 3000.0f },
            { 0.0f, 0.0f, 1.0f, middleBandTypes(), 0.0f, 8000.0f }, { 1.0f, 4.0f, 5.0f, highBandTypes(), 4.0f, 16000.0f },
        };
        const auto slopes = slopeList();

        // Counts from 1 because the number goes into the ID and the name; the array is read at k -
        // 1.
        for (int k = 1; k <= 8; ++k)
        {
            const auto& band = bands[k - 1];
            // For lane 2 and band 3 the frequency row becomes "LANE_2_OUT_EQ_3_FREQ", named "Lane
            // 2 Out Eq 3 Freq".
            const auto idStem = "OUT_EQ_" + juce::String (k) + "_";
            const auto nameStem = "Out Eq " + juce::String (k) + " ";
            // Has no flags argument and passes 0, so no band row is a host parameter, saved in
            // presets or randomized.
            const auto bandAdd = [&] (const char* idWord, const char* nameWord, const char* caption, const char* unit,
                                      float start, float end, float step, float skew, float defaultValue,
                                      const juce::StringArray& choices, const char* help)
            {
                b.add ({ idPrefix + idStem + idWord, namePrefix + nameStem + nameWord, caption, unit, start, end, step,
                         skew, defaultValue, choices, 0, help });
            };

            // Every band gets the same six rows in the same order, even a slope for a bell, so a
            // row can be found by arithmetic. Lane 2 starts at index 87 and its bands 7 later, so
            // the frequency of band 3 is at 87 + 7 + 2 x 6 + 2 = 108.
            bandAdd ("ON", "On", "On", "", 0.0f, 1.0f, 0.0f, 1.0f, band.onDefault, none, "Band chip: switches this band of the lane's output EQ on; off, the band leaves the lane untouched");
            bandAdd ("TYPE", "Type", "Type", "", band.typeStart, band.typeEnd, 1.0f, 1.0f, band.typeDefault, band.typeChoices,
                     "Type: the band's filter, a cut or shelf on bands 1 and 8 and a bell or notch on the others");
            bandAdd ("FREQ", "Freq", "Freq", "Hz", 20.0f, 20000.0f, 1.0f, 0.3f, band.freqDefault, none,
                     "Freq: the band's centre or cutoff frequency; higher moves the band up the spectrum");
            bandAdd ("GAIN", "Gain", "Gain", "dB", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, none, "Gain: how far a bell or shelf band lifts or lowers the lane; higher boosts more, below 0 dB it cuts");
            // The skew of 0.35 puts the middle of the travel at about 5.5 although the range goes
            // up to 40.
            bandAdd ("Q", "Q", "Q", "", 0.025f, 40.0f, 0.01f, 0.35f, 0.707f, none, "Q: the band's width, or a cut's resonance at its corner; higher is narrower and more resonant");
            bandAdd ("SLOPE", "Slope", "Slope", "dB/oct", 0.0f, 9.0f, 1.0f, 1.0f, 1.0f, slopes,
                     "Slope: how steeply a cut band falls away, in dB per octave; higher cuts harder, Brickwall hardest");
        }
    }

    // Slots B and C equal slot A except for the letter in the ID and the display name and the
    // default effect.
    void addSlot (TableBuilder& b, char letter, float defaultEffect)
    {
        const juce::StringArray none;
        // Slot B gives IDs such as "FX_B_DELAY_TIME". Each slot adds 52 rows, those of all nine
        // effects, whichever effect is selected, so changing EFFECT never changes the layout.
        const auto idPrefix = "FX_" + juce::String::charToString (letter) + "_";
        const auto namePrefix = "FX " + juce::String::charToString (letter) + " ";
        const auto add = [&] (const char* idWord, const char* nameWord, const char* caption, const char* unit, float start,
                              float end, float step, float skew, float defaultValue, const juce::StringArray& choices,
                              int flags, const char* help)
        {
            b.add ({ idPrefix + idWord, namePrefix + nameWord, caption, unit, start, end, step, skew, defaultValue, choices, flags, help });
        };
        // The usual flags of a slot row. Rows that leave out one of the three spell out their own.
        const auto HSE = H | S | E;

        add ("EFFECT", "Effect", "FX", "", 0.0f, 8.0f, 1.0f, 1.0f, defaultEffect, effectList(), HSE, "FX: the effect this slot runs; click a name beside the lights, or drag over the selector to scroll the nine effects");
        // The delay, grain, reverb, repeater and flanger each have a free row and a separate row
        // whose ID ends in SYNC. Both keep their own value, so switching this on and off loses
        // neither setting.
        add ("SYNC", "Sync", "sync", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, none, H | S, "sync: ties the slot's time or rate knob to the host tempo; on, the knob steps through note values");
        add ("DRYWET", "Dry/Wet", "drywet", "%", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, none, HSE, "mix: how much of the effect the slot passes on against the dry lanes feeding it; higher is wetter");

        add ("PITCH_FREQ_SHIFT", "Pitch Transpose", "Transpose", "st", -24.0f, 24.0f, 1.0f, 1.0f, 0.0f, none, HSE, "pitch: the frequency shift in semitones, as it would move a 440 Hz tone; higher shifts every frequency further up");
        // Saved in presets but not a host parameter. The hertz rows next to it are separate from
        // the semitone and cent rows, so a change of unit converts no stored value.
        add ("PITCH_HZ_MODE", "Pitch Hz", "Hz", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, none, S, "st/hz: sets pitch and detune in hertz instead of semitones and cents; on, both knobs read in hertz");
        add ("PITCH_HZ_FREQ", "Pitch Freq", "Freq", "Hz", -500.0f, 500.0f, 0.1f, 1.0f, 0.0f, none, HSE, "pitch (hz): the frequency shift in hertz, the same for every frequency; higher shifts further up, below 0 down");
        add ("PITCH_STEREO_DETUNE", "Pitch Detune", "Detune", "ct", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, none, HSE, "detune: shifts left and right apart, in cents of a 440 Hz tone; higher spreads them wider");
        add ("PITCH_STEREO_DETUNE_HZ", "Pitch Detune (Hz)", "Detune", "Hz", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, none, HSE, "detune (hz): shifts left and right apart, in hertz; higher spreads them wider");
        add ("PITCH_RANDOM_PITCH", "Pitch Random", "Random", "st", 0.0f, 24.0f, 0.1f, 1.0f, 0.0f, none, HSE, "rand: at every transient a new random shift of up to this many semitones up or down; higher varies more");
        add ("PITCH_DRYWET", "Pitch drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, none, 0, "drywet: not used, the slot's mix sets the dry/wet of every effect; higher or lower changes nothing");

        // These ranges match the ones noted for processWaveshaper's group. There the drive becomes
        // d = 1 + 0.19 x gain, so the default 50 gives 10.5 and the full 100 gives 20.
        add ("WAVESHAPER_GAIN", "Waveshaper Drive", "Drive", "", 0.0f, 100.0f, 0.0f, 1.0f, 50.0f, none, HSE, "drive: how hard the signal hits the saturation curve; higher distorts more");
        // The default 1 already folds: processWaveshaper skips folding only up to 0.1, and at 1
        // its threshold is 1 - 0.008 = 0.992. At 100 the threshold has come down to 0.2.
        add ("WAVESHAPER_FOLD", "Waveshaper Fold", "Fold", "", 0.0f, 100.0f, 1.0f, 1.0f, 1.0f, none, HSE, "fold: folds the peaks back instead of flattening them; higher folds sooner, brighter and buzzier");
        // In processWaveshaper the default 1 gives the factor k = 3 for the positive half and 1.5
        // for the negative; at 0 both are 1 and the curve is symmetric.
        add ("WAVESHAPER_ASYM", "Waveshaper Asym", "Asym", "", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, none, HSE, "asym: shapes the positive half of the wave harder than the negative; higher adds more even harmonics");
        add ("WAVESHAPER_DRYWET", "Waveshaper drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, 0, "drywet: not used, the slot's mix sets the dry/wet of every effect; higher or lower changes nothing");

        add ("OVERDRIVE_DRIVE", "Overdrive Drive", "Drive", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "drive: how hard the signal above freq is driven into the soft clipper; higher distorts more");
        // With skew 0.25 the middle of the travel is 20 + 19980 / 16, about 1269 Hz, close to the
        // default.
        add ("OVERDRIVE_FREQ", "Overdrive Freq", "Freq", "Hz", 20.0f, 20000.0f, 1.0f, 0.25f, 1000.0f, none, HSE, "freq: only the signal above this frequency is driven, the lows reach the output through the dry side of mix; higher drives a thinner part");
        add ("OVERDRIVE_TONE", "Overdrive Tone", "Tone", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "tone: the brightness of the driven signal, a low-pass from 500 Hz to 8000 Hz; higher is brighter");
        add ("OVERDRIVE_DRYWET", "Overdrive drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, 0, "drywet: not used, the slot's mix sets the dry/wet of every effect; higher or lower changes nothing");

        add ("BITCRUSH_RATE", "Bitcrush Rate", "Rate", "Hz", 20.0f, 20000.0f, 1.0f, 0.25f, 20000.0f, none, HSE, "rate: the sample rate the signal is held at; higher is cleaner, lower grittier with more aliasing");
        add ("BITCRUSH_BITS", "Bitcrush Bits", "Bits", "", 1.0f, 16.0f, 1.0f, 1.0f, 16.0f, none, HSE, "bits: the bit depth the signal is rounded to; higher is cleaner and 16 leaves it untouched, lower adds noise and buzz");
        add ("BITCRUSH_WANDER", "Bitcrush Wander", "Wander", "%", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, HSE, "wander: drifts the rate up and down at random, by up to half at 100 %; higher wobbles more, like worn tape");
        add ("BITCRUSH_DRYWET", "Bitcrush drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, none, 0, "drywet: not used, the slot's mix sets the dry/wet of every effect; higher or lower changes nothing");

        add ("DELAY_FEEDBACK", "Delay Feedback", "feedback", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "fdbk: how much of each echo comes back again, up to 95 %; higher repeats longer");
        add ("DELAY_DIFF", "Delay Diff", "diff", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, HSE, "Delay Diff: not used by the delay, kept for hosts and saved sessions; higher or lower changes nothing");
        add ("DELAY_TIME", "Delay Time", "time", "ms", 0.0f, 1000.0f, 1.0f, 1.0f, 200.0f, none, HSE, "time: the time between echoes; higher spaces them further apart");
        // Step 0 does not make this continuous: the names make it a choice of ten, like the other
        // synced rows, which use step 1.
        add ("DELAY_TIME_SYNC", "Delay Time (Sync)", "time", "", 0.0f, 9.0f, 0.0f, 1.0f, 3.0f, divisionsOf10(), HSE, "time (sync): the time between echoes as a note value of the host tempo; turning it up shortens it");
        add ("DELAY_WIDTH", "Delay Width", "width", "%", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, HSE, "width: 0 % keeps the echoes in the middle, 100 % bounces them left and right; higher is a wider ping-pong");
        add ("DELAY_DRYWET", "Delay drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, 0, "drywet: not used, the slot's mix sets the dry/wet of every effect; higher or lower changes nothing");

        add ("GRAIN_SPRAY", "Grain Spray", "spray", "%", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "spray: scatters where in the recent past each grain starts, its pitch, pan and direction; higher is wilder");
        // The skew puts the middle of the travel at about 10 grains per second, which is also the
        // default.
        add ("GRAIN_RATE", "Grain Rate", "rate", "Hz", 0.1f, 100.0f, 0.01f, 0.3f, 10.0f, none, HSE, "rate: how many grains start per second, each shorter the more there are; higher is denser");
        // Ends at 10, one higher than the repeater's synced rate, because its list has the extra
        // "1/64".
        add ("GRAIN_RATE_SYNC", "Grain Rate (Sync)", "rate", "", 0.0f, 10.0f, 1.0f, 1.0f, 7.0f, divisionsOf11(), HSE, "rate (sync): one grain per note value of the host tempo; turning it up starts grains more often");
        add ("GRAIN_PITCH", "Grain Pitch", "pitch", "st", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f, none, HSE, "pitch: the pitch of the grains in semitones; higher plays them higher");
        // A host parameter only: presets do not store it and randomizing does not touch it.
        add ("GRAIN_SHAPE", "Grain Shape", "shape", "", 0.0f, 4.0f, 1.0f, 1.0f, 2.0f, grainShapes(), H, "Grain Shape: the volume envelope of each grain, from a hard-edged rectangle to round or sloped fades");
        add ("GRAIN_DRYWET", "Grain drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, 0, "drywet: not used, the slot's mix sets the dry/wet of every effect; higher or lower changes nothing");

        // The seven reverb rows stand in the order of ReverbUnit::Value, from predelay to dry/wet,
        // so moving one here would break that match.
        add ("REVERB_PREDELAY", "Reverb Predelay", "predelay", "ms", 0.0f, 500.0f, 1.0f, 1.0f, 20.0f, none, HSE, "pre: the gap before the reverb starts; higher sets the tail further apart from the hit");
        add ("REVERB_PREDELAY_SYNC", "Reverb Predelay (Sync)", "predelay", "", 0.0f, 11.0f, 1.0f, 1.0f, 1.0f, predelayDivisions(), HSE, "pre (sync): the gap before the reverb starts as a note value of the host tempo; turning it up lengthens it");
        add ("REVERB_SIZE", "Reverb Size", "size", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "size: the size of the room; higher is bigger, and above 50 part of the tail rises an octave");
        add ("REVERB_DECAY", "Reverb Decay", "decay", "ms", 0.0f, 10000.0f, 1.0f, 1.0f, 4000.0f, none, HSE, "decay: how long the tail rings; higher is longer");
        add ("REVERB_FEEDBACK", "Reverb Feedback", "feedback", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "Reverb Feedback: how long the highs of the tail ring against its lows; higher keeps it brighter for longer");
        add ("REVERB_WIDTH", "Reverb Width", "width", "", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, none, HSE, "Reverb Width: the stereo width of the tail, from mono at 0; higher is wider");
        add ("REVERB_DRYWET", "Reverb drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, 0, "drywet: not used, the slot's mix sets the dry/wet of every effect; higher or lower changes nothing");

        // The repeater is the one effect without a drywet row of its own, so its block ends with
        // the volume decay.
        add ("CHOP_RATE", "Chop Rate", "Rate", "Hz", 0.5f, 50.0f, 0.1f, 0.4f, 8.0f, none, HSE, "rate: how fast the slice repeats, the slice being one period long; higher repeats a shorter slice faster");
        add ("CHOP_RATE_SYNC", "Chop Rate (Sync)", "Rate", "", 0.0f, 9.0f, 1.0f, 1.0f, 7.0f, divisionsOf10(), HSE, "rate (sync): one repeat per note value of the host tempo; turning it up repeats faster");
        add ("CHOP_NUMBER_OF_REPEATS", "Chop Repeats", "Repeats", "", 0.0f, 16.0f, 1.0f, 1.0f, 4.0f, none, HSE, "reps: how many times the slice repeats after each transient before the lane plays on; higher repeats more, 0 switches it off");
        add ("CHOP_JITTER", "Chop Jitter", "Jitter", "%", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, HSE, "jitter: lets the lengths of the repeats swing shorter and longer, by up to three quarters; higher is looser");
        add ("CHOP_VOLUME_DECAY", "Chop Vol Decay", "Vol Decay", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, HSE, "decay: how much quieter each repeat is than the one before, 3 dB at 100; higher fades faster");

        add ("FLANGER_RATE", "Flanger Rate", "Rate", "Hz", 0.05f, 5.0f, 0.01f, 0.4f, 0.5f, none, HSE, "rate: the speed of the sweep; higher sweeps faster");
        add ("FLANGER_RATE_SYNC", "Flanger Rate (Sync)", "Rate", "", 0.0f, 12.0f, 1.0f, 1.0f, 3.0f, flangerDivisions(), HSE, "rate (sync): one sweep per note value of the host tempo; turning it up sweeps faster");
        add ("FLANGER_FEEDBACK", "Flanger Feedback", "Feedback", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "fdbk: how much of the swept signal feeds back; higher rings more resonantly");
        add ("FLANGER_AMOUNT", "Flanger Amount", "Amount", "%", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "depth: how far the sweep moves its short delay; higher sweeps wider");
        add ("FLANGER_WIDTH", "Flanger Width", "Width", "%", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, none, HSE, "Flanger Width: how far the right side sweeps behind the left, up to half a cycle; higher is wider");
        add ("FLANGER_DRYWET", "Flanger drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, 0, "drywet: not used, the slot's mix sets the dry/wet of every effect; higher or lower changes nothing");
    }

    // Adds the last 11 rows, at indices 353 to 363. A row added at the end of this function moves
    // no existing index.
    void addFlowsAndGlobals (TableBuilder& b)
    {
        // The flow switches' descriptions start with the captions the editor draws, "A→B" and "B→C".
        const juce::StringArray none;
        // The arrow is written as UTF-8 bytes, which juce::String must be told through
        // CharPointer_UTF8, as its plain char constructor expects ASCII. The literal is split
        // after \x92 because a hex escape takes in every hex digit that follows, and the B would
        // be read as one.
        b.add ({ "FX_FLOW_FLOW_AB", "FX Flow A>B", "A>B", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, none, H | S | E, juce::String (juce::CharPointer_UTF8 ("A\xe2\x86\x92" "B: feeds the output of FX A into FX B instead of straight to the output; on, the two run in a chain")) });
        b.add ({ "FX_FLOW_FLOW_BC", "FX Flow B>C", "B>C", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, none, H | S | E, juce::String (juce::CharPointer_UTF8 ("B\xe2\x86\x92" "C: feeds the output of FX B into FX C instead of straight to the output; on, the two run in a chain")) });

        b.add ({ "GLOBAL_INPUT_GAIN", "Global In", "In", "dB", -15.0f, 15.0f, 0.1f, 1.0f, 0.0f, none, H, "In: the level of the input before detection and the lanes; higher pushes more hits over the thresholds" });
        b.add ({ "GLOBAL_OUTPUT_GAIN", "Global Out", "Out", "dB", -15.0f, 15.0f, 0.1f, 1.0f, 0.0f, none, H, "Out: the level of the processed signal before Mix blends the dry input back in; higher is louder" });
        b.add ({ "GLOBAL_MIX", "Global Mix", "Mix", "%", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, none, H, "Mix: blends the dry input, after In and delayed by the lookahead, with the processed signal; higher is more processed" });
        b.add ({ "GLOBAL_BYPASS", "Global Bypass", "Bypass", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, none, H, "Bypass: passes the input through untouched, delayed by the lookahead and without In; on skips all processing" });
        // From here on the rows have no flags, so the send button mode and the ducking settings
        // are neither host parameters nor part of a preset.
        b.add ({ "GLOBAL_PERFORMANCE_MODE", "Global Perf", "Perf", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, 0,
                 "GATE MODE: on, send buttons and MIDI notes open a send only while held; off (LATCH MODE), a click switches it" });
        b.add ({ "GLOBAL_SC_MASTER", "Global SC Master", "SC Master", "", 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, sidechainMasterList(), 0,
                 "SC Master: the lane whose level ducks the other two, or Off; choosing a lane starts the ducking" });
        // With skew 0.5 the middle of the travel is 1 + 63 / 4 = 16.75, while the default sits at
        // the top end.
        b.add ({ "GLOBAL_SC_RATIO", "Global Ratio", "Ratio", ":1", 1.0f, 64.0f, 1.0f, 0.5f, 64.0f, none, 0, "Ratio: how hard the other lanes duck under the master lane; higher ducks deeper, 64:1 acts as a limiter" });
        b.add ({ "GLOBAL_SC_ATTACK", "Global Atk", "Atk", "ms", 0.1f, 100.0f, 0.1f, 0.5f, 10.0f, none, 0, "Atk: how fast the other lanes duck when the master lane plays; higher ducks more slowly" });
        b.add ({ "GLOBAL_SC_RELEASE", "Global Rel", "Rel", "ms", 10.0f, 1000.0f, 1.0f, 0.5f, 150.0f, none, 0, "Rel: how fast the ducked lanes come back after the master lane falls; higher returns more slowly" });
    }

    // The call order sets the index ranges: detector from 0, lanes from 32, 87 and 142, slots from
    // 197, 249 and 301, flows and globals from 353, 364 rows in all. Swapping two calls would
    // leave the count correct and still give rows the wrong indices.
    Tables buildTables()
    {
        Tables t;
        TableBuilder b (t);
        addDetector (b);
        for (int laneNumber = 1; laneNumber <= 3; ++laneNumber)
            addLane (b, laneNumber);
        // The default effect is a position in effectList, so it has to follow any change to that
        // list.
        addSlot (b, 'A', 5.0f); // pitch
        addSlot (b, 'B', 0.0f); // bitcrush
        addSlot (b, 'C', 6.0f); // reverb
        addFlowsAndGlobals (b);
        // Catches too few rows, which would leave the last entries at their default-constructed
        // values; too many are caught in add. It compares only the number, not the order, and does
        // nothing in a release build.
        jassert (b.count() == NUM_PARAMS);
        return t;
    }
} // namespace

// The reference stays valid until the program's static objects are destroyed, so callers may keep
// it.
const Tables& tables()
{
    // Initialised on the first call, and the language makes other threads wait until that is done.
    // The first call builds and allocates hundreds of strings; later calls only return the
    // reference, so the first one belongs outside the audio callback.
    static const Tables instance = buildTables();
    return instance;
}
} // namespace ParameterDefinitions
