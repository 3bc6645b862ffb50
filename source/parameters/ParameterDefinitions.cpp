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
    constexpr int S = 2; // saved in presets
    constexpr int E = 4; // randomized with the effects
    constexpr int R = 8; // randomized with the sends

    struct Row
    {
        juce::String id;
        juce::String name;
        juce::String caption;
        juce::String unit;
        float start, end, step, skew;
        float defaultValue;
        juce::StringArray choices;
        int flags;
        juce::String help;
    };

    // The kind of a row and how many values a host steps through (see ParameterKind).
    std::pair<ParameterKind, int> kindOf (const Row& row)
    {
        if (! row.choices.isEmpty())
            return { ParameterKind::choice, row.choices.size() };

        if (row.start == 0.0f && row.end == 1.0f && (row.step == 0.0f || row.step == 1.0f))
            return { ParameterKind::boolean, 2 };

        const auto span = (row.end - row.start) / row.step;
        const bool wholeSteps = row.step >= 1.0f && row.step == std::floor (row.step) && row.start == std::floor (row.start)
                                && span == std::floor (span);
        if (row.skew == 1.0f && wholeSteps && span + 1.0f <= (float) maxSteppedValues)
            return { ParameterKind::stepped, (int) span + 1 };

        return { ParameterKind::continuous, 0 };
    }

    class TableBuilder
    {
    public:
        explicit TableBuilder (Tables& t) : tables (t) {}

        void add (const Row& row)
        {
            if (next >= NUM_PARAMS)
            {
                jassertfalse;
                return;
            }

            const auto i = (size_t) next++;
            tables.ids[i] = row.id;
            tables.identifiers[i] = juce::Identifier (row.id);
            tables.names[i] = row.name;
            tables.shortNames[i] = row.caption;
            tables.units[i] = row.unit;
            tables.descriptions[i] = row.help;
            tables.ranges[i] = juce::NormalisableRange<float> (row.start, row.end, row.step, row.skew);
            tables.defaults[i] = row.defaultValue;
            tables.choices[i] = row.choices;
            std::tie (tables.kinds[i], tables.valueCounts[i]) = kindOf (row);
            tables.isHostParameter[i] = (row.flags & H) != 0;
            tables.isSavedInPreset[i] = (row.flags & S) != 0;
            tables.isRandomizedEffect[i] = (row.flags & E) != 0;
            tables.isRandomizedSend[i] = (row.flags & R) != 0;
        }

        int count() const { return next; }

    private:
        Tables& tables;
        int next = 0;
    };

    // The distinct choice lists.
    juce::StringArray slopeList() { return { "6", "12", "18", "24", "30", "36", "48", "72", "96", "Brickwall" }; }
    juce::StringArray scopeList() { return { "6", "12", "18", "32", "48", "64" }; }
    juce::StringArray modeList() { return { "Percussive", "Sustained", "Adaptive" }; }
    juce::StringArray lowBandTypes() { return { "Low Cut", "Low Shelf" }; }
    juce::StringArray middleBandTypes() { return { "Bell", "Notch" }; }
    juce::StringArray highBandTypes() { return { "High Cut", "High Shelf" }; }
    juce::StringArray effectList()
    {
        return { "bitcrush", "delay", "flanger", "grain", "overdrive", "pitch", "reverb", "repeater", "waveshaper" };
    }
    juce::StringArray divisionsOf10() { return { "1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32" }; }
    juce::StringArray divisionsOf11()
    {
        auto list = divisionsOf10();
        list.add ("1/64");
        return list;
    }
    juce::StringArray predelayDivisions()
    {
        return { "0", "1/64", "1/32", "1/24", "1/16", "1/12", "1/8", "1/6", "1/4", "1/3", "1/2", "1/1" };
    }
    juce::StringArray flangerDivisions()
    {
        return { "4/1", "3/1", "2/1", "1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32" };
    }
    juce::StringArray grainShapes() { return { "rectangle", "triangle", "round", "slopeup", "slopedown" }; }
    juce::StringArray sidechainMasterList() { return { "Off", "Lane 1", "Lane 2", "Lane 3" }; }

    void addDetector (TableBuilder& b)
    {
        const juce::StringArray none;
        const auto slopes = slopeList();
        b.add ({ "TD_THRESHOLD_A", "TD Thresh 1", "Thresh 1", "dB", -70.0f, 6.0f, 0.2f, 1.0f, -6.0f, none, H, "Threshold 1 Parameter" });
        b.add ({ "TD_THRESHOLD_B", "TD Thresh 2", "Thresh 2", "dB", -70.0f, 6.0f, 0.2f, 1.0f, -15.0f, none, H, "Threshold 2 Parameter" });
        b.add ({ "TD_THRESHOLD_C", "TD Thresh 3", "Thresh 3", "dB", -70.0f, 6.0f, 0.2f, 1.0f, -30.0f, none, H, "Threshold 3 Parameter" });
        b.add ({ "TD_THRESHOLD_FLOOR", "TD Threshold Floor", "Threshold Floor", "dB", -70.0f, 6.0f, 1.0f, 1.0f, -60.0f, none, H, "Threshold Floor Parameter" });
        b.add ({ "TD_SENSITIVITY_A", "TD Sens", "Sens", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, 0, "Threshold 1 Sensitivity Parameter" });
        b.add ({ "TD_SENSITIVITY_B", "TD Sens", "Sens", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, 0, "Threshold 2 Sensitivity Parameter" });
        b.add ({ "TD_HOLD_A", "TD Hold", "Hold", "ms", 0.0f, 500.0f, 1.0f, 0.5f, 0.0f, none, 0, "Minimum hold time for Threshold 1 detection flags" });
        b.add ({ "TD_HOLD_B", "TD Hold", "Hold", "ms", 0.0f, 500.0f, 1.0f, 0.5f, 0.0f, none, 0, "Minimum hold time for Threshold 2 detection flags" });

        // The nine detection-filter entries of each threshold; the letter ends the ID, the digit
        // names the threshold in the help text.
        for (const auto* threshold : { "A", "B" })
        {
            const juce::String letter (threshold);
            const juce::String digit (letter == "A" ? "1" : "2");
            const auto id = [&] (const char* stem) { return juce::String (stem) + "_" + letter; };
            const auto forThreshold = " for Threshold " + digit;
            const auto help = [&] (const char* text) { return juce::String (text) + forThreshold; };

            const auto lowCutOn = "Enable low cut (highpass) filter" + forThreshold + " detection";
            const auto highCutOn = "Enable high cut (lowpass) filter" + forThreshold + " detection";
            const auto lowCutFreq = help ("Low cut frequency");
            const auto lowCutQ = help ("Low cut resonance");
            const auto highCutFreq = help ("High cut frequency");
            const auto highCutQ = help ("High cut resonance");
            const auto lowCutSlope = help ("Low cut filter slope");
            const auto highCutSlope = help ("High cut filter slope");
            const auto monitor = help ("Solo EQ-filtered signal");

            b.add ({ id ("TD_EQ_LOWCUT"), "TD LC", "LC", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, 0, lowCutOn });
            b.add ({ id ("TD_EQ_HIGHCUT"), "TD HC", "HC", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, 0, highCutOn });
            b.add ({ id ("TD_EQ_LOWCUT_FREQ"), "TD LC Freq", "LC Freq", "Hz", 20.0f, 20000.0f, 1.0f, 0.3f, 80.0f, none, 0, lowCutFreq });
            b.add ({ id ("TD_EQ_LOWCUT_Q"), "TD Q", "Q", "", 0.025f, 40.0f, 0.01f, 0.35f, 0.707f, none, 0, lowCutQ });
            b.add ({ id ("TD_EQ_HIGHCUT_FREQ"), "TD HC Freq", "HC Freq", "Hz", 20.0f, 20000.0f, 1.0f, 0.3f, 12000.0f, none, 0, highCutFreq });
            b.add ({ id ("TD_EQ_HIGHCUT_Q"), "TD Q", "Q", "", 0.025f, 40.0f, 0.01f, 0.35f, 0.707f, none, 0, highCutQ });
            b.add ({ id ("TD_EQ_LOWCUT_SLOPE"), "TD LC Slope", "LC Slope", "dB/oct", 0.0f, 9.0f, 1.0f, 1.0f, 1.0f, slopes, 0, lowCutSlope });
            b.add ({ id ("TD_EQ_HIGHCUT_SLOPE"), "TD HC Slope", "HC Slope", "dB/oct", 0.0f, 9.0f, 1.0f, 1.0f, 1.0f, slopes, 0, highCutSlope });
            b.add ({ id ("TD_EQ_SOLO"), "TD EQ Mon", "EQ Mon", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, 0, monitor });
        }

        b.add ({ "TD_LOOKAHEAD", "TD Lookahead", "Lookahead", "ms", 0.0f, 20.0f, 1.0f, 1.0f, 10.0f, none, 0, "Lookahead Parameter" });
        b.add ({ "TD_ADAPTIVE_ZOOM", "TD AutoZoom", "AutoZoom", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, 0, "Adaptive Zoom Toggle Parameter" });
        b.add ({ "TD_AMPLITUDE_SCOPE", "TD AmpRange", "AmpRange", "dB", 0.0f, 5.0f, 0.0f, 1.0f, 5.0f, scopeList(), 0, "Amplitude Scope Parameter" });
        b.add ({ "TD_DETECTION_MODE", "TD Mode", "Mode", "", 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, modeList(), H,
                 "Detection mode: Percussive for drums/hits, Sustained for pads/strings, Adaptive for automatic selection" });
        b.add ({ "TD_UI_ACTIVE_LANE", "TD Active Lane", "Active Lane", "", 1.0f, 3.0f, 1.0f, 1.0f, 1.0f, none, 0, "Currently selected lane in the UI" });
        b.add ({ "TD_UI_EQ_MODE", "TD EQ Mode", "EQ Mode", "", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, none, 0, "EQ display mode: 0=Output, 1=Input" });
    }

    // Lanes 2 and 3 equal lane 1 except for the digit in the ID and the display name.
    void addLane (TableBuilder& b, int laneNumber)
    {
        const juce::StringArray none;
        const auto idPrefix = "LANE_" + juce::String (laneNumber) + "_";
        const auto namePrefix = "Lane " + juce::String (laneNumber) + " ";
        const auto add = [&] (const char* idWord, const char* nameWord, const char* caption, const char* unit, float start,
                              float end, float step, float skew, float defaultValue, const juce::StringArray& choices,
                              int flags, const char* help)
        {
            b.add ({ idPrefix + idWord, namePrefix + nameWord, caption, unit, start, end, step, skew, defaultValue, choices, flags, help });
        };

        add ("MUTE", "Mute", "Mute", "", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, none, H, "Lane Mute Parameter");
        add ("SOLO", "Solo", "Solo", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, H, "Lane Solo Parameter");
        add ("GAIN", "Gain", "Gain", "dB", -15.0f, 15.0f, 0.1f, 1.0f, 0.0f, none, H, "Lane Gain Parameter");
        add ("FX_A", "FX Send A", "FX A", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, H | S | R, "Send Lane signal to FX A");
        add ("FX_B", "FX Send B", "FX B", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, H | S | R, "Send Lane signal to FX B");
        add ("FX_C", "FX Send C", "FX C", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, H | S | R, "Send Lane signal to FX C");
        add ("OUT_EQ_ENABLE", "EQ", "EQ", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, 0, "Enable the lane output EQ");

        struct Band
        {
            float onDefault;
            float typeStart, typeEnd;
            juce::StringArray typeChoices;
            float typeDefault;
            float freqDefault;
        };
        const Band bands[] = {
            { 1.0f, 2.0f, 3.0f, lowBandTypes(), 2.0f, 30.0f },      { 0.0f, 0.0f, 1.0f, middleBandTypes(), 0.0f, 100.0f },
            { 0.0f, 0.0f, 1.0f, middleBandTypes(), 0.0f, 250.0f },  { 0.0f, 0.0f, 1.0f, middleBandTypes(), 0.0f, 500.0f },
            { 0.0f, 0.0f, 1.0f, middleBandTypes(), 0.0f, 1000.0f }, { 0.0f, 0.0f, 1.0f, middleBandTypes(), 0.0f, 3000.0f },
            { 0.0f, 0.0f, 1.0f, middleBandTypes(), 0.0f, 8000.0f }, { 1.0f, 4.0f, 5.0f, highBandTypes(), 4.0f, 16000.0f },
        };
        const auto slopes = slopeList();

        for (int k = 1; k <= 8; ++k)
        {
            const auto& band = bands[k - 1];
            const auto idStem = "OUT_EQ_" + juce::String (k) + "_";
            const auto nameStem = "Out Eq " + juce::String (k) + " ";
            const auto bandAdd = [&] (const char* idWord, const char* nameWord, const char* caption, const char* unit,
                                      float start, float end, float step, float skew, float defaultValue,
                                      const juce::StringArray& choices, const char* help)
            {
                b.add ({ idPrefix + idStem + idWord, namePrefix + nameStem + nameWord, caption, unit, start, end, step,
                         skew, defaultValue, choices, 0, help });
            };

            bandAdd ("ON", "On", "On", "", 0.0f, 1.0f, 0.0f, 1.0f, band.onDefault, none, "Enable this EQ band");
            bandAdd ("TYPE", "Type", "Type", "", band.typeStart, band.typeEnd, 1.0f, 1.0f, band.typeDefault, band.typeChoices,
                     "Band filter type");
            bandAdd ("FREQ", "Freq", "Freq", "Hz", 20.0f, 20000.0f, 1.0f, 0.3f, band.freqDefault, none,
                     "Band center / cutoff frequency");
            bandAdd ("GAIN", "Gain", "Gain", "dB", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, none, "Band gain (Bell and Shelf types)");
            bandAdd ("Q", "Q", "Q", "", 0.025f, 40.0f, 0.01f, 0.35f, 0.707f, none, "Band width / resonance");
            bandAdd ("SLOPE", "Slope", "Slope", "dB/oct", 0.0f, 9.0f, 1.0f, 1.0f, 1.0f, slopes,
                     "Cut filter slope (Low Cut and High Cut types)");
        }
    }

    // Slots B and C equal slot A except for the letter in the ID and the display name and the
    // default effect.
    void addSlot (TableBuilder& b, char letter, float defaultEffect)
    {
        const juce::StringArray none;
        const auto idPrefix = "FX_" + juce::String::charToString (letter) + "_";
        const auto namePrefix = "FX " + juce::String::charToString (letter) + " ";
        const auto add = [&] (const char* idWord, const char* nameWord, const char* caption, const char* unit, float start,
                              float end, float step, float skew, float defaultValue, const juce::StringArray& choices,
                              int flags, const char* help)
        {
            b.add ({ idPrefix + idWord, namePrefix + nameWord, caption, unit, start, end, step, skew, defaultValue, choices, flags, help });
        };
        const auto HSE = H | S | E;

        add ("EFFECT", "Effect", "FX", "", 0.0f, 8.0f, 1.0f, 1.0f, defaultEffect, effectList(), HSE, "Click and drag to scroll the available effects!");
        add ("SYNC", "Sync", "sync", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, none, H | S, "FX Sync Toggle");
        add ("DRYWET", "Dry/Wet", "drywet", "%", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, none, HSE, "Shared drywet for all effects in this slot");

        add ("PITCH_FREQ_SHIFT", "Pitch Transpose", "Transpose", "st", -24.0f, 24.0f, 1.0f, 1.0f, 0.0f, none, HSE, "Pitch shift in semitones (st mode) or Hz (hz mode)");
        add ("PITCH_HZ_MODE", "Pitch Hz", "Hz", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, none, S, "Toggle between semitones and free Hz mode");
        add ("PITCH_HZ_FREQ", "Pitch Freq", "Freq", "Hz", -500.0f, 500.0f, 0.1f, 1.0f, 0.0f, none, HSE, "Frequency shift in Hz (hz mode)");
        add ("PITCH_STEREO_DETUNE", "Pitch Detune", "Detune", "ct", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, none, HSE, "Stereo detune in cents (st mode)");
        add ("PITCH_STEREO_DETUNE_HZ", "Pitch Detune (Hz)", "Detune", "Hz", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, none, HSE, "Stereo detune in Hz (hz mode)");
        add ("PITCH_RANDOM_PITCH", "Pitch Random", "Random", "st", 0.0f, 24.0f, 0.1f, 1.0f, 0.0f, none, HSE, "Random pitch variation range per transient");
        add ("PITCH_DRYWET", "Pitch drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, none, 0, "drywet Parameter");

        add ("WAVESHAPER_GAIN", "Waveshaper Drive", "Drive", "", 0.0f, 100.0f, 0.0f, 1.0f, 50.0f, none, HSE, "Gain Parameter");
        add ("WAVESHAPER_FOLD", "Waveshaper Fold", "Fold", "", 0.0f, 100.0f, 1.0f, 1.0f, 1.0f, none, HSE, "Fold Parameter");
        add ("WAVESHAPER_ASYM", "Waveshaper Asym", "Asym", "", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, none, HSE, "Asym Parameter");
        add ("WAVESHAPER_DRYWET", "Waveshaper drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, 0, "drywet Parameter");

        add ("OVERDRIVE_DRIVE", "Overdrive Drive", "Drive", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "Drive Parameter");
        add ("OVERDRIVE_FREQ", "Overdrive Freq", "Freq", "Hz", 20.0f, 20000.0f, 1.0f, 0.25f, 1000.0f, none, HSE, "Freq Parameter");
        add ("OVERDRIVE_TONE", "Overdrive Tone", "Tone", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "Tone Parameter");
        add ("OVERDRIVE_DRYWET", "Overdrive drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, 0, "drywet Parameter");

        add ("BITCRUSH_RATE", "Bitcrush Rate", "Rate", "Hz", 20.0f, 20000.0f, 1.0f, 0.25f, 20000.0f, none, HSE, "Rate Parameter");
        add ("BITCRUSH_BITS", "Bitcrush Bits", "Bits", "", 1.0f, 16.0f, 1.0f, 1.0f, 16.0f, none, HSE, "Bits Parameter");
        add ("BITCRUSH_WANDER", "Bitcrush Wander", "Wander", "%", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, HSE, "Slowly modulate sample rate for wobbly tape/dying sampler effect");
        add ("BITCRUSH_DRYWET", "Bitcrush drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, none, 0, "drywet Parameter");

        add ("DELAY_FEEDBACK", "Delay Feedback", "feedback", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "feedback Parameter");
        add ("DELAY_DIFF", "Delay Diff", "diff", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, HSE, "diff Parameter");
        add ("DELAY_TIME", "Delay Time", "time", "ms", 0.0f, 1000.0f, 1.0f, 1.0f, 200.0f, none, HSE, "time (ms) Parameter");
        add ("DELAY_TIME_SYNC", "Delay Time (Sync)", "time", "", 0.0f, 9.0f, 0.0f, 1.0f, 3.0f, divisionsOf10(), HSE, "time (sync) Parameter");
        add ("DELAY_WIDTH", "Delay Width", "width", "%", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, HSE, "Stereo width (0=mono, 100=ping-pong)");
        add ("DELAY_DRYWET", "Delay drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, 0, "drywet Parameter");

        add ("GRAIN_SPRAY", "Grain Spray", "spray", "%", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "spray Parameter");
        add ("GRAIN_RATE", "Grain Rate", "rate", "Hz", 0.1f, 100.0f, 0.01f, 0.3f, 10.0f, none, HSE, "rate Parameter");
        add ("GRAIN_RATE_SYNC", "Grain Rate (Sync)", "rate", "", 0.0f, 10.0f, 1.0f, 1.0f, 7.0f, divisionsOf11(), HSE, "rate sync Parameter");
        add ("GRAIN_PITCH", "Grain Pitch", "pitch", "st", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f, none, HSE, "pitch Parameter");
        add ("GRAIN_SHAPE", "Grain Shape", "shape", "", 0.0f, 4.0f, 1.0f, 1.0f, 2.0f, grainShapes(), H, "envelope shape");
        add ("GRAIN_DRYWET", "Grain drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, 0, "drywet Parameter");

        add ("REVERB_PREDELAY", "Reverb Predelay", "predelay", "ms", 0.0f, 500.0f, 1.0f, 1.0f, 20.0f, none, HSE, "predelay Parameter");
        add ("REVERB_PREDELAY_SYNC", "Reverb Predelay (Sync)", "predelay", "", 0.0f, 11.0f, 1.0f, 1.0f, 1.0f, predelayDivisions(), HSE, "predelay sync Parameter");
        add ("REVERB_SIZE", "Reverb Size", "size", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "size Parameter");
        add ("REVERB_DECAY", "Reverb Decay", "decay", "ms", 0.0f, 10000.0f, 1.0f, 1.0f, 4000.0f, none, HSE, "decay Parameter");
        add ("REVERB_FEEDBACK", "Reverb Feedback", "feedback", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "feedback Parameter");
        add ("REVERB_WIDTH", "Reverb Width", "width", "", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, none, HSE, "width Parameter");
        add ("REVERB_DRYWET", "Reverb drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, 0, "drywet Parameter");

        add ("CHOP_RATE", "Chop Rate", "Rate", "Hz", 0.5f, 50.0f, 0.1f, 0.4f, 8.0f, none, HSE, "Repeat rate in Hz (free mode)");
        add ("CHOP_RATE_SYNC", "Chop Rate (Sync)", "Rate", "", 0.0f, 9.0f, 1.0f, 1.0f, 7.0f, divisionsOf10(), HSE, "Repeat rate synced to tempo");
        add ("CHOP_NUMBER_OF_REPEATS", "Chop Repeats", "Repeats", "", 0.0f, 16.0f, 1.0f, 1.0f, 4.0f, none, HSE, "Repeats Parameter");
        add ("CHOP_JITTER", "Chop Jitter", "Jitter", "%", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, HSE, "Randomize timing of each repeat (0=none, 100=full random)");
        add ("CHOP_VOLUME_DECAY", "Chop Vol Decay", "Vol Decay", "", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, none, HSE, "Volume Decay Parameter");

        add ("FLANGER_RATE", "Flanger Rate", "Rate", "Hz", 0.05f, 5.0f, 0.01f, 0.4f, 0.5f, none, HSE, "LFO Rate (free mode)");
        add ("FLANGER_RATE_SYNC", "Flanger Rate (Sync)", "Rate", "", 0.0f, 12.0f, 1.0f, 1.0f, 3.0f, flangerDivisions(), HSE, "LFO Rate (sync mode)");
        add ("FLANGER_FEEDBACK", "Flanger Feedback", "Feedback", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "Feedback Amount");
        add ("FLANGER_AMOUNT", "Flanger Amount", "Amount", "%", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, HSE, "Modulation Depth");
        add ("FLANGER_WIDTH", "Flanger Width", "Width", "%", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, none, HSE, "Stereo Width (0=mono, 100=full stereo)");
        add ("FLANGER_DRYWET", "Flanger drywet", "drywet", "", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, none, 0, "Dry/Wet Mix");
    }

    void addFlowsAndGlobals (TableBuilder& b)
    {
        const juce::StringArray none;
        b.add ({ "FX_FLOW_FLOW_AB", "FX Flow A>B", "A>B", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, none, H | S | E, "Route FX A output into FX B input" });
        b.add ({ "FX_FLOW_FLOW_BC", "FX Flow B>C", "B>C", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, none, H | S | E, "Route FX B output into FX C input" });

        b.add ({ "GLOBAL_INPUT_GAIN", "Global In", "In", "dB", -15.0f, 15.0f, 0.1f, 1.0f, 0.0f, none, H, "Input Gain Parameter" });
        b.add ({ "GLOBAL_OUTPUT_GAIN", "Global Out", "Out", "dB", -15.0f, 15.0f, 0.1f, 1.0f, 0.0f, none, H, "Output Gain Parameter" });
        b.add ({ "GLOBAL_MIX", "Global Mix", "Mix", "%", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f, none, H, "Global dry/wet mix (0% = fully dry, 100% = fully wet)" });
        b.add ({ "GLOBAL_BYPASS", "Global Bypass", "Bypass", "", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, none, H, "Bypass all plugin processing" });
        b.add ({ "GLOBAL_PERFORMANCE_MODE", "Global Perf", "Perf", "", 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, none, 0,
                 "Performance Mode: FX send buttons act as momentary gates (hold to send)" });
        b.add ({ "GLOBAL_SC_MASTER", "Global SC Master", "SC Master", "", 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, sidechainMasterList(), 0,
                 "Sidechain master lane selector (Off, Lane 1, Lane 2, Lane 3)" });
        b.add ({ "GLOBAL_SC_RATIO", "Global Ratio", "Ratio", ":1", 1.0f, 64.0f, 1.0f, 0.5f, 64.0f, none, 0, "Sidechain compression ratio (64 = inf)" });
        b.add ({ "GLOBAL_SC_ATTACK", "Global Atk", "Atk", "ms", 0.1f, 100.0f, 0.1f, 0.5f, 10.0f, none, 0, "Sidechain compression attack time" });
        b.add ({ "GLOBAL_SC_RELEASE", "Global Rel", "Rel", "ms", 10.0f, 1000.0f, 1.0f, 0.5f, 150.0f, none, 0, "Sidechain compression release time" });
    }

    Tables buildTables()
    {
        Tables t;
        TableBuilder b (t);
        addDetector (b);
        for (int laneNumber = 1; laneNumber <= 3; ++laneNumber)
            addLane (b, laneNumber);
        addSlot (b, 'A', 5.0f); // pitch
        addSlot (b, 'B', 0.0f); // bitcrush
        addSlot (b, 'C', 6.0f); // reverb
        addFlowsAndGlobals (b);
        jassert (b.count() == NUM_PARAMS);
        return t;
    }
} // namespace

const Tables& tables()
{
    static const Tables instance = buildTables();
    return instance;
}
} // namespace ParameterDefinitions
