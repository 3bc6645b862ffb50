/*
 * Builds the juce::Identifier names of the state tree during static initialisation, so another
 * file's static initialiser must not use them: they may not exist yet.
 */
#include "ParameterDefinitions.h"

namespace StateTreeIds
{
const juce::Identifier STATE ("STATE");
const juce::Identifier stateVersion ("stateVersion");
const juce::Identifier PARAMETERS ("PARAMETERS");
const juce::Identifier PROPERTIES ("PROPERTIES");
const juce::Identifier PRESET ("PRESET");
const juce::Identifier PRESET_NAME ("PRESET_NAME");
const juce::Identifier PRESET_FOLDER ("PRESET_FOLDER");
const juce::Identifier PRESET_MODIFIED ("PRESET_MODIFIED");
const juce::Identifier parameterId ("id");
} // namespace StateTreeIds
