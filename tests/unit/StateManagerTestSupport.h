#pragma once

#include <gtest/gtest.h>

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"

#include <memory>

// A fresh processor (and so a StateManager) per test, with the shared product folder under the
// test process's HOME emptied first: settings.xml and presets are shared by every instance.
class StateManagerTest : public ::testing::Test
{
protected:
    static juce::File productFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
            .getChildFile ("Brackenfold")
            .getChildFile ("VORTANE");
    }

    void SetUp() override
    {
        productFolder().deleteRecursively();
        processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
        sm = processor->stateManager.get();
    }

    void TearDown() override
    {
        processor.reset();
        productFolder().deleteRecursively();
    }

    // One change gesture of a widget: begin, set a plain value, end.
    void gesture (int index, float value)
    {
        sm->begin_parameter_gesture (index);
        sm->set_parameter_value (index, value);
        sm->end_parameter_gesture (index);
    }

    void clearAllChangeFlags()
    {
        for (int i = 0; i < ParameterDefinitions::NUM_PARAMS; ++i)
            sm->consume_parameter_changed (i);
        sm->any_parameter_changed.store (false);
    }

    std::unique_ptr<PluginProcessor> processor;
    StateManager* sm = nullptr;
};
