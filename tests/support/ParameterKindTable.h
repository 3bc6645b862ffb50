#pragma once

// What each of the 364 parameters should announce to a host, written out from the parameters'
// meaning rather than derived from their ranges: a switch is two states, a choice lists its
// texts, a stepped number lists its whole steps, anything else is continuous. The host tests of
// both formats check the built modules against it.

#include "parameters/ParameterDefinitions.h"

#include <juce_core/juce_core.h>

#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <vector>

namespace testing_support
{
enum class ExpectedKind
{
    notForHosts, // a saved property the host never sees
    boolean,
    choice,
    stepped,
    continuous
};

inline const char* kindName (ExpectedKind kind)
{
    switch (kind)
    {
        case ExpectedKind::notForHosts: return "NotForHosts";
        case ExpectedKind::boolean: return "Boolean";
        case ExpectedKind::choice: return "Choice";
        case ExpectedKind::stepped: return "Stepped";
        case ExpectedKind::continuous: return "Continuous";
    }
    return "";
}

// gtest names a case by what it prints: a kind prints as its name.
inline void PrintTo (ExpectedKind kind, std::ostream* os) { *os << kindName (kind); }

struct ExpectedParameter
{
    ExpectedKind kind = ExpectedKind::continuous;
    int values = 0;               // two for a switch, the choices' count, the steps' count
    juce::StringArray texts;      // a switch's or a choice's texts in order
    float first = 0.0f, last = 0.0f; // plain values of a stepped number's first and last steps
};

// The atom type of its values that an LV2 description gives each kind (rdfs:range): a switch is a
// Bool, so that a host that reads only the range (Ardour) shows it as a toggle; every other kind is
// a Float, whose plain values (a choice's 0..N-1, a stepped number's steps) hosts read and write as
// they are.
inline const char* expectedLv2Range (ExpectedKind kind)
{
    return kind == ExpectedKind::boolean ? "http://lv2plug.in/ns/ext/atom#Bool" : "http://lv2plug.in/ns/ext/atom#Float";
}

inline ExpectedParameter expectedParameter (int index)
{
    using namespace ParameterDefinitions;
    const auto& id = PARAM_IDS[(size_t) index];
    ExpectedParameter expected;

    const auto matches = [&id] (const char* pattern) { return std::regex_match (id.toStdString(), std::regex (pattern)); };

    // Switches: the 0..1 values that read as on above 0.5, whether stored stepped or continuous.
    if (matches ("LANE_[123]_(MUTE|SOLO|FX_[ABC]|OUT_EQ_ENABLE|OUT_EQ_[1-8]_ON)")
        || matches ("TD_EQ_(LOWCUT|HIGHCUT|SOLO)_[AB]") || matches ("TD_(ADAPTIVE_ZOOM|UI_EQ_MODE)")
        || matches ("FX_[ABC]_(SYNC|PITCH_HZ_MODE)") || matches ("FX_FLOW_FLOW_(AB|BC)")
        || matches ("GLOBAL_(BYPASS|PERFORMANCE_MODE)"))
    {
        expected.kind = ExpectedKind::boolean;
        expected.values = 2;
        expected.texts = matches ("LANE_[123]_MUTE") ? juce::StringArray { "Muted", "Playing" }
                                                     : juce::StringArray { "Off", "On" };
    }
    else if (! PARAM_CHOICES[(size_t) index].isEmpty())
    {
        expected.kind = ExpectedKind::choice;
        expected.values = PARAM_CHOICES[(size_t) index].size();
        // Each choice's text as the host shows it: the choice, a blank and the unit.
        for (const auto& choice : PARAM_CHOICES[(size_t) index])
            expected.texts.add (choice + " " + PARAM_UNITS[(size_t) index]);
    }
    else
    {
        struct Stepped
        {
            const char* pattern;
            int values;
            float first, last;
        };
        // Semitones, milliseconds of lookahead, lanes, bits and repeats: few whole steps each.
        const Stepped stepped[] = { { "TD_LOOKAHEAD", 21, 0.0f, 20.0f },
                                    { "TD_UI_ACTIVE_LANE", 3, 1.0f, 3.0f },
                                    { "FX_[ABC]_PITCH_FREQ_SHIFT", 49, -24.0f, 24.0f },
                                    { "FX_[ABC]_BITCRUSH_BITS", 16, 1.0f, 16.0f },
                                    { "FX_[ABC]_CHOP_NUMBER_OF_REPEATS", 17, 0.0f, 16.0f } };
        for (const auto& s : stepped)
            if (matches (s.pattern))
            {
                expected.kind = ExpectedKind::stepped;
                expected.values = s.values;
                expected.first = s.first;
                expected.last = s.last;
            }
    }

    if (! PARAM_IS_HOST_PARAMETER[(size_t) index])
        expected.kind = ExpectedKind::notForHosts;
    return expected;
}

// A slot's settings that come twice, free and tempo-synced (or in cents and in hertz): a host lists
// both, so the second one's name is the first one's with a suffix. Sessions and the manual name
// them by these exact texts.
struct NamedTwin
{
    const char* firstId;  // after "FX_A_"
    const char* secondId; // after "FX_A_"
    const char* firstName; // after "FX A "
    const char* secondName;
};

inline const std::vector<NamedTwin>& slotTwins()
{
    static const std::vector<NamedTwin> twins {
        { "DELAY_TIME", "DELAY_TIME_SYNC", "Delay Time", "Delay Time (Sync)" },
        { "GRAIN_RATE", "GRAIN_RATE_SYNC", "Grain Rate", "Grain Rate (Sync)" },
        { "FLANGER_RATE", "FLANGER_RATE_SYNC", "Flanger Rate", "Flanger Rate (Sync)" },
        { "CHOP_RATE", "CHOP_RATE_SYNC", "Chop Rate", "Chop Rate (Sync)" },
        { "PITCH_STEREO_DETUNE", "PITCH_STEREO_DETUNE_HZ", "Pitch Detune", "Pitch Detune (Hz)" },
        { "REVERB_PREDELAY", "REVERB_PREDELAY_SYNC", "Reverb Predelay", "Reverb Predelay (Sync)" },
    };
    return twins;
}

// What is wrong with the names a host shows (by parameter ID): two parameters of one name, a
// word that starts in lower case, a twin not named as listed above. Empty when all is well.
inline std::vector<std::string> hostNameProblems (const std::map<juce::String, juce::String>& nameById)
{
    std::vector<std::string> problems;
    std::map<juce::String, juce::String> idByName;
    for (const auto& [id, name] : nameById)
    {
        const auto [at, inserted] = idByName.emplace (name, id);
        if (! inserted)
            problems.push_back ((id + " and " + at->second + " are both called \"" + name + "\"").toStdString());
        for (const auto& word : juce::StringArray::fromTokens (name, " ", ""))
            if (juce::CharacterFunctions::isLowerCase (word[0]))
                problems.push_back ((id + ": \"" + name + "\" has a word in lower case").toStdString());
    }
    for (const char* letter : { "A", "B", "C" })
        for (const auto& twin : slotTwins())
            for (const auto& [idStem, expected] : { std::pair { twin.firstId, twin.firstName }, std::pair { twin.secondId, twin.secondName } })
            {
                const auto id = juce::String ("FX_") + letter + "_" + idStem;
                const auto wanted = juce::String ("FX ") + letter + " " + expected;
                const auto found = nameById.find (id);
                if (found == nameById.end() || found->second != wanted)
                    problems.push_back ((id + " is not called \"" + wanted + "\"").toStdString());
            }
    return problems;
}
} // namespace testing_support
