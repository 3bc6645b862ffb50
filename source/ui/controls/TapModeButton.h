#pragma once

#include "state/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Switches performance mode on and off: "GATE MODE" while the send buttons act as gates, "LATCH
// MODE" while they toggle. The editor registers it for the performance-mode parameter and calls
// refresh when that changes. Message thread only.
class TapModeButton : public juce::Component
{
public:
    explicit TapModeButton (StateManager* stateManager);

    // Shows the stored performance mode; repaints only when that differs from what is shown.
    void refresh();

    bool isShownOn() const noexcept { return shownOn; }
    bool isHovered() const noexcept { return hovered; }
    juce::String getText() const { return textFor (shownOn); }
    static juce::String textFor (bool on) { return on ? "GATE MODE" : "LATCH MODE"; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    bool storedModeIsOn() const;

    StateManager* stateManager = nullptr;
    bool hovered = false;
    bool shownOn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapModeButton)
};
