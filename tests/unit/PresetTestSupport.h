#pragma once

#include <gtest/gtest.h>

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "StateManagerTestSupport.h"

#include <array>
#include <memory>

// The state-manager fixture (a fresh processor per test, product folder emptied around it) with
// helpers for whole-state comparisons.
class PresetTest : public StateManagerTest
{
protected:
    using Values = std::array<float, ParameterDefinitions::NUM_PARAMS>;

    static juce::File homeFolder() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    Values snapshot() const
    {
        Values values {};
        for (int i = 0; i < ParameterDefinitions::NUM_PARAMS; ++i)
            values[(size_t) i] = sm->get_raw_value (i);
        return values;
    }

    // The plain value a normalised position gives, as the parameter stores it.
    float plainFromNormalised (int index, float normalised) const
    {
        if (auto* parameter = sm->get_parameter (index))
            return parameter->convertFrom0to1 (normalised);
        const auto& range = ParameterDefinitions::PARAM_RANGES[(size_t) index];
        return range.snapToLegalValue (range.convertFrom0to1 (normalised));
    }

    // A legal value of the parameter other than its default (at 0.3 or 0.8 of its range).
    float nonDefaultValue (int index) const
    {
        const auto fallback = ParameterDefinitions::PARAM_DEFAULTS[(size_t) index];
        for (const float position : { 0.3f, 0.8f, 0.0f, 1.0f, 0.55f })
        {
            const auto value = plainFromNormalised (index, position);
            if (value != fallback)
                return value;
        }
        return fallback;
    }

    // Every parameter set to nonDefaultValue, inside an undo step of its own.
    Values setAllToNonDefault()
    {
        sm->begin_undo_transaction ("Setup");
        for (int i = 0; i < ParameterDefinitions::NUM_PARAMS; ++i)
            sm->set_parameter_value (i, nonDefaultValue (i));
        sm->flush_host_parameters_to_tree();
        return snapshot();
    }

    static bool writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        return file.replaceWithText (text, false, false, nullptr);
    }

    // Every file below `folder`, as sorted full paths.
    static juce::StringArray filesBelow (const juce::File& folder)
    {
        juce::StringArray paths;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
            paths.add (file.getFullPathName());
        paths.sort (false);
        return paths;
    }

};
