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

extern const std::array<juce::String, NUM_PARAMS> PARAM_IDS;
extern const std::array<juce::Identifier, NUM_PARAMS> PARAM_IDENTIFIERS;
extern const std::array<juce::String, NUM_PARAMS> PARAM_NAMES;
extern const std::array<juce::String, NUM_PARAMS> PARAM_SHORT_NAMES;
extern const std::array<juce::String, NUM_PARAMS> PARAM_UNITS;
extern const std::array<juce::String, NUM_PARAMS> PARAM_DESCRIPTIONS;
extern const std::array<juce::NormalisableRange<float>, NUM_PARAMS> PARAM_RANGES;
extern const std::array<float, NUM_PARAMS> PARAM_DEFAULTS;
extern const std::array<juce::StringArray, NUM_PARAMS> PARAM_CHOICES;
extern const std::array<bool, NUM_PARAMS> PARAM_IS_HOST_PARAMETER;
extern const std::array<bool, NUM_PARAMS> PARAM_IS_SAVED_IN_PRESET;
extern const std::array<bool, NUM_PARAMS> PARAM_IS_RANDOMIZED_EFFECT;
extern const std::array<bool, NUM_PARAMS> PARAM_IS_RANDOMIZED_SEND;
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
