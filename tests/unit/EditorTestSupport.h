#pragma once

#include "processor/PluginProcessor.h"
#include "ui/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace editor_test
{
// A synthetic mouse event on component at a local position (no display needed).
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, position.toFloat(), now, clicks, false);
}

// A processor with its editor, built the way a host builds them, never put on the desktop.
struct EditorFixture
{
    EditorFixture()
    {
        processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
        editor.reset (static_cast<AudioPluginAudioProcessorEditor*> (processor->createEditor()));
    }

    ~EditorFixture()
    {
        editor.reset();
        processor.reset();
    }

    StateManager& state() { return *processor->stateManager; }

    // Clears every change flag so a test sees only what it raises itself.
    void consumeAllChanges()
    {
        state().any_parameter_changed = false;
        for (int i = 0; i < StateManager::NUM_PARAMS; ++i)
            state().consume_parameter_changed (i);
    }

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
};
} // namespace editor_test
