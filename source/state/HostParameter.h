#pragma once

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterText.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A host parameter: a juce::AudioParameterFloat with the range, mapping, default and texts of its
// table row that also tells the host what kind of value it holds, so generic editors and
// automation lanes show switches as switches, choices as lists of their texts and stepped numbers
// with their steps (VST3 step count and step texts, LV2 toggles and scale points). The stored
// value and its normalised mapping are the float's own: only the announcement differs.
class HostParameter final : public juce::AudioParameterFloat
{
public:
    HostParameter (int tableIndex, int versionHint)
        : juce::AudioParameterFloat (
            juce::ParameterID { ParameterDefinitions::PARAM_IDS[(size_t) tableIndex], versionHint },
            ParameterDefinitions::PARAM_NAMES[(size_t) tableIndex],
            ParameterDefinitions::PARAM_RANGES[(size_t) tableIndex],
            ParameterDefinitions::PARAM_DEFAULTS[(size_t) tableIndex],
            juce::AudioParameterFloatAttributes()
                .withLabel ({})
                .withCategory (juce::AudioProcessorParameter::genericParameter)
                .withStringFromValueFunction ([tableIndex] (float value, int maximumLength)
                                              { return parameter_value_to_text (tableIndex, value, maximumLength); })
                .withValueFromStringFunction ([tableIndex] (const juce::String& text)
                                              { return parameter_text_to_value (tableIndex, text); })),
          kind (ParameterDefinitions::PARAM_KINDS[(size_t) tableIndex]),
          valueCount (ParameterDefinitions::PARAM_VALUE_COUNTS[(size_t) tableIndex])
    {
    }

    ParameterDefinitions::ParameterKind getKind() const noexcept { return kind; }

    int getNumSteps() const override
    {
        return kind == ParameterDefinitions::ParameterKind::continuous ? juce::AudioProcessorParameter::getNumSteps() : valueCount;
    }

    bool isDiscrete() const override { return kind != ParameterDefinitions::ParameterKind::continuous; }
    bool isBoolean() const override { return kind == ParameterDefinitions::ParameterKind::boolean; }

    // The texts of a switch's or a choice's values, in order; a stepped number lists none, so an
    // LV2 host shows it as a number with steps rather than as a list.
    juce::StringArray getAllValueStrings() const override
    {
        if (kind != ParameterDefinitions::ParameterKind::boolean && kind != ParameterDefinitions::ParameterKind::choice)
            return {};

        // AudioParameterFloat keeps its overrides private; they are public through the base.
        const juce::AudioProcessorParameter& asParameter = *this;
        juce::StringArray texts;
        for (int k = 0; k < valueCount; ++k)
            texts.add (asParameter.getText ((float) k / (float) (valueCount - 1), 1024));
        return texts;
    }

private:
    const ParameterDefinitions::ParameterKind kind;
    const int valueCount;
};
