#pragma once

#include "VisualizerPopups.h"
#include "processor/dsp/DetectionFit.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;
class StateManager;

// "Fit" beside the display's threshold lines: one press fits threshold 1 and threshold 2 to what has
// already played (the processor's sample history, the last few seconds), as one undo step, and shows
// for a few seconds what it set or why it set nothing.
class DetectionFitButton : public DisplayCornerButton
{
public:
    static constexpr const char* helpText =
        "Fit: listens to the last seconds that played and sets Thresh 1 above the softer hits and Thresh 2 "
        "above the sustained sound (one undo step)";
    static constexpr int messageShownMs = 4000;

    DetectionFitButton (StateManager* stateManager, PluginProcessor* processor);
    ~DetectionFitButton() override;

    void paint (juce::Graphics&) override;

    // The fit of what the processor's history holds now, with the current detection settings.
    static vortane::dsp::DetectionFit fitHistory (StateManager& stateManager, PluginProcessor& processor);

    // Called after each press with the fit it made (applied when it fitted).
    std::function<void (const vortane::dsp::DetectionFit&)> onFitted;

    // The line shown under the button; the owner places it.
    juce::Label& getMessage() noexcept { return message; }
    juce::String getMessageText() const { return message.getText(); }

private:
    void press();

    StateManager* stateManager = nullptr;
    PluginProcessor* processor = nullptr;
    juce::Label message;
    int messageToken = 0;
};
