#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The constant description of every parameter, index-aligned. Code addresses a parameter by its
// index; the ID strings matter only at the host, chunk and preset-file boundary and are a file
// format: never rename one.
namespace ParameterDefinitions
{
inline constexpr int NUM_PARAMS = 364;

// Whether an index names one of the parameters (for indices that come from outside a table walk).
inline constexpr bool isParameterIndex (size_t index) noexcept
{
    return index < (size_t) NUM_PARAMS;
}

// What a parameter is to a host and a generic editor; the stored value is a float in its range
// whatever the kind.
// - boolean: a 0..1 switch without choices, on above 0.5 (also the ones stored continuously:
//   mute, solo, sends, EQ switches, performance mode); two values.
// - choice: one of its choice texts, by index; as many values as choices.
// - stepped: a linear whole-number range of at most maxSteppedValues values (semitones,
//   repeats, bits); every value is a step.
// - continuous: everything else, also whole-number ranges too long to list (Hz, ms, percent)
//   and skewed ones, whose steps do not fall evenly on the host's 0..1 scale.
enum class ParameterKind
{
    boolean,
    choice,
    stepped,
    continuous
};
inline constexpr int maxSteppedValues = 64;

// All tables in one object, built on first use. Every translation unit that includes this header
// initialises the references below before its own statics (inline variables are initialised in
// order of appearance), so a static of another file may read the tables safely.
struct Tables
{
    std::array<juce::String, NUM_PARAMS> ids;
    std::array<juce::Identifier, NUM_PARAMS> identifiers;
    std::array<juce::String, NUM_PARAMS> names;
    std::array<juce::String, NUM_PARAMS> shortNames;
    std::array<juce::String, NUM_PARAMS> units;
    std::array<juce::String, NUM_PARAMS> descriptions;
    std::array<juce::NormalisableRange<float>, NUM_PARAMS> ranges;
    std::array<float, NUM_PARAMS> defaults {};
    std::array<juce::StringArray, NUM_PARAMS> choices;
    std::array<ParameterKind, NUM_PARAMS> kinds {};
    std::array<int, NUM_PARAMS> valueCounts {}; // values a host can step through; 0 when continuous
    std::array<bool, NUM_PARAMS> isHostParameter {};
    std::array<bool, NUM_PARAMS> isSavedInPreset {};
    std::array<bool, NUM_PARAMS> isRandomizedEffect {};
    std::array<bool, NUM_PARAMS> isRandomizedSend {};
};

// The one instance; any thread may read it once built (it is never written afterwards).
const Tables& tables();

inline const std::array<juce::String, NUM_PARAMS>& PARAM_IDS = tables().ids;
inline const std::array<juce::Identifier, NUM_PARAMS>& PARAM_IDENTIFIERS = tables().identifiers;
inline const std::array<juce::String, NUM_PARAMS>& PARAM_NAMES = tables().names;
inline const std::array<juce::String, NUM_PARAMS>& PARAM_SHORT_NAMES = tables().shortNames;
inline const std::array<juce::String, NUM_PARAMS>& PARAM_UNITS = tables().units;
inline const std::array<juce::String, NUM_PARAMS>& PARAM_DESCRIPTIONS = tables().descriptions;
inline const std::array<juce::NormalisableRange<float>, NUM_PARAMS>& PARAM_RANGES = tables().ranges;
inline const std::array<float, NUM_PARAMS>& PARAM_DEFAULTS = tables().defaults;
inline const std::array<juce::StringArray, NUM_PARAMS>& PARAM_CHOICES = tables().choices;
inline const std::array<ParameterKind, NUM_PARAMS>& PARAM_KINDS = tables().kinds;
inline const std::array<int, NUM_PARAMS>& PARAM_VALUE_COUNTS = tables().valueCounts;
inline const std::array<bool, NUM_PARAMS>& PARAM_IS_HOST_PARAMETER = tables().isHostParameter;
inline const std::array<bool, NUM_PARAMS>& PARAM_IS_SAVED_IN_PRESET = tables().isSavedInPreset;
inline const std::array<bool, NUM_PARAMS>& PARAM_IS_RANDOMIZED_EFFECT = tables().isRandomizedEffect;
inline const std::array<bool, NUM_PARAMS>& PARAM_IS_RANDOMIZED_SEND = tables().isRandomizedSend;
} // namespace ParameterDefinitions

// Names of the types and properties of the state trees and preset files.
namespace StateTreeIds
{
extern const juce::Identifier STATE;
extern const juce::Identifier stateVersion;
extern const juce::Identifier PARAMETERS;
extern const juce::Identifier PROPERTIES;
extern const juce::Identifier PRESET;
extern const juce::Identifier PRESET_NAME;
extern const juce::Identifier PRESET_FOLDER;
extern const juce::Identifier PRESET_MODIFIED;
// The property that names the parameter on each of the parameter children.
extern const juce::Identifier parameterId;
} // namespace StateTreeIds
