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
} // namespace StateTreeIds
